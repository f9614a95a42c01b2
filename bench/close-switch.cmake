# The reading screen closed while a chapter switch lays out War and Peace's largest chapter: the longest the main
# thread is held; run by bench/close-switch.sh.
add_executable(bench_close_switch ${CMAKE_CURRENT_LIST_DIR}/close-switch.cpp)
target_include_directories(bench_close_switch PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/platform)
target_compile_options(bench_close_switch PRIVATE ${LUMENTRA_WARNINGS})
target_link_libraries(bench_close_switch PRIVATE lumentra_app_stage lumentra_app_opening lumentra_reader_screen
  lumentra_engine_pager lumentra_ui lumentra_fnd)
add_dependencies(bench_close_switch lumentra_bundle)
