lumentra_fuzz(fuzz_propertylist
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/propertylist.cpp
  DEPS lumentra_fnd
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/seeds/propertylist)
