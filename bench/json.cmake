# Whole-document decoding with each JSON facility; bench/json-vs-python.sh runs it beside Python and json_verify.
add_executable(bench_json ${CMAKE_CURRENT_SOURCE_DIR}/JsonBench.cpp)
target_compile_options(bench_json PRIVATE ${LUMENTRA_WARNINGS})
target_link_libraries(bench_json PRIVATE lumentra_util_json_yajl lumentra_util_json_jsoncodec lumentra_util_json_trace)
