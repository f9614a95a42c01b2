# One exchange of the stream request (run by bench/stream-http.sh beside curl on the same loopback peer): a photo's
# multipart upload from its temporary file, or a long reply taken by a delegate; its seconds and peak RSS growth.
add_executable(bench_stream_http ${CMAKE_CURRENT_LIST_DIR}/stream-http.cpp)
target_compile_options(bench_stream_http PRIVATE ${LUMENTRA_WARNINGS})
target_link_libraries(bench_stream_http PRIVATE lumentra_share_stream lumentra_fnd)
