# Events tagged one after another into the Tally client's store: the rate and the time each call holds the thread.
add_executable(bench_tally ${CMAKE_CURRENT_LIST_DIR}/tally.cpp)
target_compile_options(bench_tally PRIVATE ${LUMENTRA_WARNINGS})
target_link_libraries(bench_tally PRIVATE lumentra_telemetry_tally)
