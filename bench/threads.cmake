# The threads alive through one reading, store, sharing and web session; run by bench/threads.sh.
add_executable(bench_threads ${CMAKE_CURRENT_LIST_DIR}/threads.cpp ${CMAKE_SOURCE_DIR}/tests/peers/HttpPeer.cpp)
target_include_directories(bench_threads PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/platform
  ${CMAKE_SOURCE_DIR}/tests)
target_compile_options(bench_threads PRIVATE ${LUMENTRA_WARNINGS})
target_link_libraries(bench_threads PRIVATE lumentra_app_stage lumentra_app_opening lumentra_renderer_surface
  lumentra_engine_pager lumentra_store_catalog lumentra_share_services lumentra_share_facebook
  lumentra_telemetry_beacon lumentra_testsupport lumentra_ui lumentra_fnd)
add_dependencies(bench_threads lumentra_bundle)
