# An address handed to the application, an answer of the Graph interface, or a dialog's navigation: short texts.
lumentra_fuzz(fuzz_facebook
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/facebook.cpp
  DEPS lumentra_share_facebook_client
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/seeds/facebook
  MAX_LEN 16384)
