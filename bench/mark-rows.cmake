# The notes segment of the contents list over War and Peace with 300 notes at scale 2: the first load (every row
# measured) and a scroll from top to bottom, counting the rows drawn.
add_executable(bench_mark_rows ${CMAKE_CURRENT_LIST_DIR}/mark-rows.cpp)
target_include_directories(bench_mark_rows PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_options(bench_mark_rows PRIVATE ${LUMENTRA_WARNINGS})
target_link_libraries(bench_mark_rows PRIVATE lumentra_reader_marks lumentra_engine_pager lumentra_engine_epub
  lumentra_testsupport)
add_dependencies(bench_mark_rows lumentra_bundle)
