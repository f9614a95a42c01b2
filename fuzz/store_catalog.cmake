# The store's reply (a property list) of a few dozen records; the catalog's database is made fresh in a scratch home.
lumentra_fuzz(fuzz_store_catalog
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/store_catalog.cpp
  DEPS lumentra_store_catalog lumentra_store_db
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/seeds/store_catalog
  MAX_LEN 16384)
