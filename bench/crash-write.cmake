# The crash log written by a dying process: from the fault to the parent's waitpid, with 16 and 64 busy threads and
# with a thread that never answers. Runs the tests' crasher program.
add_executable(bench_crash_write ${CMAKE_CURRENT_LIST_DIR}/crash-write.cpp)
target_compile_options(bench_crash_write PRIVATE ${LUMENTRA_WARNINGS})
target_compile_definitions(bench_crash_write PRIVATE LUMENTRA_CRASHER_PATH="$<TARGET_FILE:crash_crasher>")
add_dependencies(bench_crash_write crash_crasher)
