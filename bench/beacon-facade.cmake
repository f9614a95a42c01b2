# The analytics facade on the main thread while every report waits 5 s for its reply: the 99th percentile of a
# call, and how long the terminate's end of the session takes.
add_executable(bench_beacon_facade ${CMAKE_CURRENT_LIST_DIR}/beacon-facade.cpp
  ${CMAKE_SOURCE_DIR}/tests/peers/HttpPeer.cpp)
target_include_directories(bench_beacon_facade PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_options(bench_beacon_facade PRIVATE ${LUMENTRA_WARNINGS})
target_link_libraries(bench_beacon_facade PRIVATE lumentra_telemetry_beacon lumentra_testsupport)
