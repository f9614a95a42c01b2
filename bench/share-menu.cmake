# The stock share menu of a link, every service of this build configured, to its first frame on a phone at scale 2.
add_executable(bench_share_menu ${CMAKE_CURRENT_LIST_DIR}/share-menu.cpp)
target_include_directories(bench_share_menu PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/platform)
target_compile_options(bench_share_menu PRIVATE ${LUMENTRA_WARNINGS})
target_link_libraries(bench_share_menu PRIVATE lumentra_share_services lumentra_share_ui lumentra_share_core lumentra_ui
  lumentra_fnd)
add_dependencies(bench_share_menu lumentra_bundle)
