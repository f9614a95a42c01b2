lumentra_fuzz(fuzz_oauth_replies
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/oauth_replies.cpp
  DEPS lumentra_share_services lumentra_share_oauth
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/seeds/oauth_replies
  MAX_LEN 4096)
