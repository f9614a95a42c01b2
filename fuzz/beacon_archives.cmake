# The analytics SDK's keyed archives: a session of a few dozen events, a list of saved records, an image index.
lumentra_fuzz(fuzz_beacon_archives
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/beacon_archives.cpp
  DEPS lumentra_telemetry_beacon
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/seeds/beacon_archives
  MAX_LEN 32768)
