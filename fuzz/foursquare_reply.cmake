lumentra_fuzz(fuzz_foursquare_reply
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/foursquare_reply.cpp
  DEPS lumentra_share_foursquare
  MAX_LEN 65536)
