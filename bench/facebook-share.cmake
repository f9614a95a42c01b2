# A passage's Send to Facebook against the loopback Graph peer (tests/peers/graph_peer.py), to "Saved!".
add_executable(bench_facebook_share ${CMAKE_CURRENT_LIST_DIR}/facebook-share.cpp
  ${CMAKE_SOURCE_DIR}/tests/peers/HttpPeer.cpp)
add_dependencies(bench_facebook_share lumentra_bundle)
target_include_directories(bench_facebook_share PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/platform
  ${CMAKE_SOURCE_DIR}/tests)
target_compile_options(bench_facebook_share PRIVATE ${LUMENTRA_WARNINGS})
target_link_libraries(bench_facebook_share PRIVATE lumentra_share_services lumentra_share_facebook lumentra_testsupport
  lumentra_fnd)
