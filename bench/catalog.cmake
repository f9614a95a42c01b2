# The store catalog's refresh, save and load; bench/catalog.sh runs it beside the sqlite3 shell.
add_executable(bench_catalog ${CMAKE_CURRENT_SOURCE_DIR}/CatalogBench.cpp)
target_compile_options(bench_catalog PRIVATE ${LUMENTRA_WARNINGS})
target_link_libraries(bench_catalog PRIVATE lumentra_store_catalog)
add_dependencies(bench_catalog lumentra_bundle)
