lumentra_fuzz(fuzz_json_trace
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/json_trace.cpp
  DEPS lumentra_util_json_trace
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/seeds/json_trace)
