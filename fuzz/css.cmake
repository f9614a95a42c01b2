lumentra_fuzz(fuzz_css
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/css.cpp
  DEPS lumentra_css
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/seeds/css)
