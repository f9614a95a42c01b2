# The picture of a tweet: the JPEG loop on a photograph against cjpeg at the same qualities; run by
# bench/twitter-jpeg.sh.
add_executable(bench_twitter_jpeg ${CMAKE_CURRENT_LIST_DIR}/twitter-jpeg.cpp)
target_include_directories(bench_twitter_jpeg PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/platform)
target_compile_options(bench_twitter_jpeg PRIVATE ${LUMENTRA_WARNINGS})
target_link_libraries(bench_twitter_jpeg PRIVATE lumentra_share_services lumentra_gfx lumentra_fnd)
