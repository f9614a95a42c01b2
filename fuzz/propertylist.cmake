# An XML list nested past the cap of 256 containers takes about 2 KB; room for several times that.
lumentra_fuzz(fuzz_propertylist
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/propertylist.cpp
  DEPS lumentra_fnd
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/seeds/propertylist
  MAX_LEN 65536)
