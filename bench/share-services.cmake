# The VKontakte and Evernote sharers against their loopback peers: the picture note's send to "Saved!" with the main
# loop's longest pause, and the time VKontakte's four picture calls hold the main thread.
add_executable(bench_share_services ${CMAKE_CURRENT_LIST_DIR}/share-services.cpp
  ${CMAKE_SOURCE_DIR}/tests/peers/HttpPeer.cpp)
target_include_directories(bench_share_services PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src
  ${CMAKE_SOURCE_DIR}/src/platform)
target_compile_options(bench_share_services PRIVATE ${LUMENTRA_WARNINGS})
target_link_libraries(bench_share_services PRIVATE lumentra_testsupport lumentra_share_evernote lumentra_share_vkontakte lumentra_share_core
  lumentra_ui lumentra_fnd)
add_dependencies(bench_share_services lumentra_bundle)
