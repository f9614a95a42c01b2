# Page turns on the reading surface (swipes through War and Peace, spread and phone page); run by bench/turn.sh.
add_executable(bench_turn ${CMAKE_CURRENT_LIST_DIR}/turn.cpp)
target_include_directories(bench_turn PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/platform)
target_compile_options(bench_turn PRIVATE ${LUMENTRA_WARNINGS})
target_link_libraries(bench_turn PRIVATE lumentra_app_stage lumentra_app_opening lumentra_renderer_surface
  lumentra_engine_pager lumentra_ui lumentra_fnd)
add_dependencies(bench_turn lumentra_bundle)
