# A push carries at most 4 KiB; a little more shows that longer ones are turned away.
lumentra_fuzz(fuzz_push_payload
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/push_payload.cpp
  DEPS lumentra_shell_push
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/seeds/push_payload
  MAX_LEN 6144)
