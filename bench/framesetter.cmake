# Framesetter lines per second on War and Peace's largest chapter, hyphenation on and off.
add_executable(bench_framesetter ${CMAKE_CURRENT_LIST_DIR}/framesetter.cpp)
target_include_directories(bench_framesetter PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_options(bench_framesetter PRIVATE ${LUMENTRA_WARNINGS})
target_link_libraries(bench_framesetter PRIVATE lumentra_layout lumentra_chapter lumentra_testsupport
  benchmark::benchmark)
add_dependencies(bench_framesetter lumentra_bundle)
