# One chapter parsed and styled as the pager does before layout (first run and later runs), with a dump of the
# result for comparing builds.
add_executable(bench_chapter ${CMAKE_CURRENT_SOURCE_DIR}/chapter.cpp)
target_include_directories(bench_chapter PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_options(bench_chapter PRIVATE ${LUMENTRA_WARNINGS})
target_link_libraries(bench_chapter PRIVATE lumentra_css lumentra_testsupport)
add_dependencies(bench_chapter lumentra_bundle)
