# Reading long property lists, binary and XML, against libplist's own readers in the same run.
add_executable(bench_plist_read ${CMAKE_CURRENT_LIST_DIR}/plist-read.cpp)
target_compile_options(bench_plist_read PRIVATE ${LUMENTRA_WARNINGS})
target_link_libraries(bench_plist_read PRIVATE lumentra_fnd)
