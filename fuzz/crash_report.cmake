lumentra_fuzz(fuzz_crash_report
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/crash_report.cpp
  DEPS lumentra_telemetry_crashreport
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/seeds/crash_report)
