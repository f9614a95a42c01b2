# A Flickr reply is bounded to 2 MiB; the mapper's faults show in far less.
lumentra_fuzz(fuzz_flickr_reply
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/flickr_reply.cpp
  DEPS lumentra_share_flickr
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/seeds/flickr_reply
  MAX_LEN 65536)
