lumentra_fuzz(fuzz_edam_reply
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/edam_reply.cpp
  DEPS lumentra_share_evernote
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/seeds/edam_reply)
