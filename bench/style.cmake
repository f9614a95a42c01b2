# The style cascade against reading and parsing, over a whole book.
add_executable(bench_style ${CMAKE_CURRENT_SOURCE_DIR}/style.cpp)
target_include_directories(bench_style PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_options(bench_style PRIVATE ${LUMENTRA_WARNINGS})
target_link_libraries(bench_style PRIVATE lumentra_css lumentra_testsupport benchmark::benchmark)
add_dependencies(bench_style lumentra_bundle)
