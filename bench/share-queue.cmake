# What flushing the offline share queue adds to a launch: 20 queued cover shares (600 × 900, the picture in the
# item and a JPEG side file), flushed with a network; the median in milliseconds against the 50 ms budget.
add_executable(bench_share_queue ${CMAKE_CURRENT_LIST_DIR}/share-queue.cpp)
target_compile_options(bench_share_queue PRIVATE ${LUMENTRA_WARNINGS})
target_link_libraries(bench_share_queue PRIVATE lumentra_share_core lumentra_share_ui lumentra_ui)
