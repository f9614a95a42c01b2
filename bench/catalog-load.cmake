# The store catalog made over a large database, as a Store press makes it; run by bench/catalog-load.sh.
add_executable(bench_catalog_load ${CMAKE_CURRENT_LIST_DIR}/catalog-load.cpp)
target_compile_options(bench_catalog_load PRIVATE ${LUMENTRA_WARNINGS})
target_link_libraries(bench_catalog_load PRIVATE lumentra_store_catalog)
add_dependencies(bench_catalog_load lumentra_bundle)
