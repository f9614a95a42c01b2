lumentra_fuzz(fuzz_keyed_archive
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/keyed_archive.cpp
  DEPS lumentra_fnd
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/seeds/keyed_archive
  MAX_LEN 65536)
