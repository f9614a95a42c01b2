# The grid view paged through 10,000 items on a tablet at scale 2 (cells made, idle layout passes, page steps).
add_executable(bench_grid ${CMAKE_CURRENT_LIST_DIR}/grid.cpp)
target_include_directories(bench_grid PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/platform)
target_compile_options(bench_grid PRIVATE ${LUMENTRA_WARNINGS})
target_link_libraries(bench_grid PRIVATE lumentra_library_grid lumentra_ui lumentra_fnd)
add_dependencies(bench_grid lumentra_bundle)
