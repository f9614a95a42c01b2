# Replies of the services that log in with a password, and LinkedIn's: a status, a line or two, a token.
lumentra_fuzz(fuzz_account_replies
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/account_replies.cpp
  DEPS lumentra_share_accounts lumentra_share_services lumentra_share_oauth
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/seeds/account_replies
  MAX_LEN 4096)
