# A reply's header lines are bounded at 256 KiB; a few dozen fields of a few KiB each say as much.
lumentra_fuzz(fuzz_http_cookie
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/http_cookie.cpp
  DEPS lumentra_fnd_net
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/seeds/http_cookie
  MAX_LEN 65536)
