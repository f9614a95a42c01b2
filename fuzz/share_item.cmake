# A queue entry's item with a small picture fits well within this.
lumentra_fuzz(fuzz_share_item
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/share_item.cpp
  DEPS lumentra_share_core
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/seeds/share_item
  MAX_LEN 65536)
