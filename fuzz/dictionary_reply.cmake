# A dictionary reply of a few entries with their senses and examples.
lumentra_fuzz(fuzz_dictionary_reply
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/dictionary_reply.cpp
  DEPS lumentra_reader_dictionary lumentra_util_json_yajl
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/seeds/dictionary_reply
  MAX_LEN 16384)
