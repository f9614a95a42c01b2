lumentra_fuzz(fuzz_fb2
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/fb2.cpp
  DEPS lumentra_engine_fb2
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/seeds/fb2)
