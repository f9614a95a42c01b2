# Whole-book FB2 conversion; bench/fb2-vs-xmllint.sh runs it beside xmllint on the same books.
add_executable(bench_fb2 ${CMAKE_CURRENT_SOURCE_DIR}/fb2.cpp)
target_compile_options(bench_fb2 PRIVATE ${LUMENTRA_WARNINGS})
target_link_libraries(bench_fb2 PRIVATE lumentra_engine_fb2)
add_dependencies(bench_fb2 lumentra_bundle)
