lumentra_fuzz(fuzz_style
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/style.cpp
  DEPS lumentra_css
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/seeds/style)
