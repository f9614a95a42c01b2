lumentra_fuzz(fuzz_vkontakte_reply
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/vkontakte_reply.cpp
  DEPS lumentra_share_vkontakte
  SEEDS ${CMAKE_CURRENT_SOURCE_DIR}/seeds/vkontakte_reply)
