lumentra_fuzz(fuzz_zip
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/zip.cpp
  DEPS lumentra_engine_zip
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/seeds/zip)
