# A page side painted and uploaded (repaintSide), on War and Peace's pages 2 to 51; compared with mutool by
# bench/page-paint.sh.
add_executable(bench_page_paint ${CMAKE_CURRENT_LIST_DIR}/page-paint.cpp)
target_include_directories(bench_page_paint PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_compile_options(bench_page_paint PRIVATE ${LUMENTRA_WARNINGS})
target_link_libraries(bench_page_paint PRIVATE lumentra_renderer_surface lumentra_engine_pager lumentra_engine_epub
  lumentra_testsupport)
add_dependencies(bench_page_paint lumentra_bundle)
