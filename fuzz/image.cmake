lumentra_fuzz(fuzz_image
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/image.cpp
  DEPS lumentra_gfx
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/seeds/image)
