# A queue file of a few entries, each with a small item.
lumentra_fuzz(fuzz_share_queue
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/share_queue.cpp
  DEPS lumentra_share_core lumentra_share_ui lumentra_ui
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/seeds/share_queue
  MAX_LEN 16384)
