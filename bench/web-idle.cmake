# Main-loop turns per second while a web view shows a page with nothing to do; run under a virtual X server
# (xvfb-run -a build-release/bench/bench_web_idle [SECONDS]).
add_executable(bench_web_idle ${CMAKE_CURRENT_LIST_DIR}/web-idle.cpp)
target_include_directories(bench_web_idle PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/platform)
target_compile_options(bench_web_idle PRIVATE ${LUMENTRA_WARNINGS})
target_link_libraries(bench_web_idle PRIVATE lumentra_web lumentra_ui lumentra_fnd)
