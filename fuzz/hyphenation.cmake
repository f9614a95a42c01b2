lumentra_fuzz(fuzz_hyphenation
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/hyphenation.cpp
  DEPS lumentra_hyphen
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/seeds/hyphenation)
