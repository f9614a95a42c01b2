lumentra_fuzz(fuzz_google_reader_login
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/google_reader_login.cpp
  DEPS lumentra_share_accounts
  MAX_LEN 4096)
