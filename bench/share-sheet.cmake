# From the reader's "share" to the share sheet drawn (phone, scale 2), and the cover's JPEG against cjpeg -quality 100.
add_executable(bench_share_sheet ${CMAKE_CURRENT_LIST_DIR}/share-sheet.cpp)
target_include_directories(bench_share_sheet PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/platform
  ${CMAKE_SOURCE_DIR}/tests)
target_compile_options(bench_share_sheet PRIVATE ${LUMENTRA_WARNINGS})
target_link_libraries(bench_share_sheet PRIVATE lumentra_share_ui lumentra_share_services lumentra_engine_book
  lumentra_testsupport lumentra_ui lumentra_fnd)
add_dependencies(bench_share_sheet lumentra_bundle)
