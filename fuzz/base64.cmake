lumentra_fuzz(fuzz_base64
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/base64.cpp
  DEPS lumentra_util_codec
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/seeds/base64)
