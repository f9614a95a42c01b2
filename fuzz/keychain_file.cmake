# The keychain file of a handful of logins.
lumentra_fuzz(fuzz_keychain_file
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/keychain_file.cpp
  DEPS lumentra_sys
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/seeds/keychain_file
  MAX_LEN 16384)
