# The analytics report's body for many saved sessions, checksum included.
add_executable(bench_beacon_report ${CMAKE_CURRENT_LIST_DIR}/beacon-report.cpp)
target_compile_options(bench_beacon_report PRIVATE ${LUMENTRA_WARNINGS})
target_link_libraries(bench_beacon_report PRIVATE lumentra_telemetry_beacon benchmark::benchmark)
