lumentra_fuzz(fuzz_json_yajl
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/json_yajl.cpp
  DEPS lumentra_util_json_yajl
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/seeds/json_yajl)
