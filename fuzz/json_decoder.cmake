lumentra_fuzz(fuzz_json_decoder
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/json_decoder.cpp
  DEPS lumentra_util_json_jsoncodec
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/seeds/json_decoder)
