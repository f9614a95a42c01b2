# The about page's web view: opening it to its first frame, again, and a tapped link's way to the delegate; run by
# bench/about-page.sh under a virtual X server.
add_executable(bench_about_page ${CMAKE_CURRENT_LIST_DIR}/about-page.cpp)
target_include_directories(bench_about_page PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/platform)
target_compile_options(bench_about_page PRIVATE ${LUMENTRA_WARNINGS})
target_link_libraries(bench_about_page PRIVATE lumentra_web lumentra_ui lumentra_fnd)
