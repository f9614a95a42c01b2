lumentra_fuzz(fuzz_xmlchapter
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/xmlchapter.cpp
  DEPS lumentra_chapter lumentra_fnd_xml
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/seeds/xmlchapter)
