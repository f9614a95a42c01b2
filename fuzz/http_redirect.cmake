# A reply head's Location fields: a few lines of addresses.
lumentra_fuzz(fuzz_http_redirect
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/http_redirect.cpp
  DEPS lumentra_fnd_net
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/seeds/http_redirect
  MAX_LEN 8192)
