# One stored login read again and again from the Secret Service (run inside tests/peers/keyring_session.sh by
# bench/keychain-vs-secretstorage.sh): the median read in milliseconds.
add_executable(bench_keychain ${CMAKE_CURRENT_LIST_DIR}/keychain.cpp)
target_compile_options(bench_keychain PRIVATE ${LUMENTRA_WARNINGS})
target_link_libraries(bench_keychain PRIVATE lumentra_share_core)
