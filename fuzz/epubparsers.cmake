lumentra_fuzz(fuzz_epubparsers
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/epubparsers.cpp
  DEPS lumentra_engine_epub
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/seeds/epubparsers)
