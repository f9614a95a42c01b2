# Build helpers shared by every folder.

set(LUMENTRA_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
if(LUMENTRA_WERROR)
  list(APPEND LUMENTRA_WARNINGS -Werror)
endif()
# GCC 12 sees overlapping copies inside std::string where there are none at -O3 (GCC bug 105651).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  list(APPEND LUMENTRA_WARNINGS -Wno-restrict)
endif()

# In a batch every source is an included file, so GCC takes a test fixture in an anonymous namespace for a header's
# type leaking out of its file.
if(LUMENTRA_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND LUMENTRA_WARNINGS -Wno-subobject-linkage)
endif()

# Outside debug builds every function and variable gets a section of its own, and the linker leaves out the
# sections that nothing in a program reaches: a program then holds (and maps, and pages in) the code it can run,
# not the whole batch of sources of each library it takes one function of.
add_compile_options($<$<NOT:$<CONFIG:Debug>>:-ffunction-sections> $<$<NOT:$<CONFIG:Debug>>:-fdata-sections>)
add_link_options($<$<NOT:$<CONFIG:Debug>>:-Wl,--gc-sections>)

# Every program and shared library carries a build id of 20 bytes (a SHA-1 of its contents), whichever linker makes
# it: lld's own default is an 8-byte hash, and a crash log names an image by the first 16 bytes of its id.
add_link_options(-Wl,--build-id=sha1)

set(LUMENTRA_SAN_FLAGS "")
if(LUMENTRA_SANITIZER STREQUAL "address")
  set(LUMENTRA_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
elseif(LUMENTRA_SANITIZER STREQUAL "thread")
  set(LUMENTRA_SAN_FLAGS -fsanitize=thread -fno-omit-frame-pointer)
endif()
if(LUMENTRA_SAN_FLAGS)
  add_compile_options(${LUMENTRA_SAN_FLAGS})
  add_link_options(${LUMENTRA_SAN_FLAGS})
else()
  # The crash reporter walks the stacks of the threads that did not crash through their frame pointers (the sanitizer
  # flags keep them too).
  add_compile_options(-fno-omit-frame-pointer)
endif()

# How fuzz targets are built: with the small replay driver of fuzz/driver.cpp (any compiler), or as real libFuzzer
# binaries (clang; every library then carries the coverage that guides libFuzzer).
set(LUMENTRA_FUZZ "driver" CACHE STRING "Fuzz targets: driver or libfuzzer")
if(LUMENTRA_FUZZ STREQUAL "libfuzzer")
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "LUMENTRA_FUZZ=libfuzzer needs clang: configure with CC=clang CXX=clang++")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
elseif(NOT LUMENTRA_FUZZ STREQUAL "driver")
  message(FATAL_ERROR "LUMENTRA_FUZZ is driver or libfuzzer, not ${LUMENTRA_FUZZ}")
endif()

# The bundle (resources) is built here and found by tests and tools through this path.
set(LUMENTRA_BUNDLE_DIR ${CMAKE_BINARY_DIR}/bundle)
set(LUMENTRA_ARTIFACTS_DIR ${CMAKE_BINARY_DIR}/test-artifacts)
file(MAKE_DIRECTORY ${LUMENTRA_ARTIFACTS_DIR})

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)

# Adds every direct sub-folder of DIR that has a CMakeLists.txt, and recurses into those without one.
function(lumentra_add_folders dir)
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${dir})
    return()
  endif()
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${child})
      if(EXISTS ${CMAKE_SOURCE_DIR}/${child}/CMakeLists.txt)
        add_subdirectory(${child})
      else()
        lumentra_add_folders(${child})
      endif()
    endif()
  endforeach()
endfunction()

# lumentra_library(NAME SOURCES ... [DEPS ...] [PKG ...] [PUBLIC_PKG ...])
#   A static library of one folder. Its headers are included as "<folder>/<File>.h" from src/. DEPS lists every
#   library whose headers it includes (scripts/check-includes checks it). A package is the library's own business
#   (PKG): its users link it but do not see its headers; PUBLIC_PKG is for a package that the library's own
#   headers expose.
function(lumentra_library name)
  cmake_parse_arguments(L "" "" "SOURCES;DEPS;PKG;PUBLIC_PKG" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/platform)
  target_compile_options(${name} PRIVATE ${LUMENTRA_WARNINGS})
  target_link_libraries(${name} PUBLIC ${L_DEPS} Threads::Threads)
  foreach(scope PRIVATE PUBLIC)
    set(pkgs ${L_PKG})
    if(scope STREQUAL "PUBLIC")
      set(pkgs ${L_PUBLIC_PKG})
    endif()
    foreach(pkg ${pkgs})
      lumentra_package(${pkg} target)
      target_link_libraries(${name} ${scope} ${target})
    endforeach()
  endforeach()
  # A package whose flags change the language (-pthread) rules out the shared precompiled header: clang refuses one
  # made under other language options. Such a library reads its headers itself.
  set(language_flags "")
  foreach(pkg ${L_PKG} ${L_PUBLIC_PKG})
    string(MAKE_C_IDENTIFIER ${pkg} pkgid)
    list(APPEND language_flags ${PKG_${pkgid}_CFLAGS_OTHER})
  endforeach()
  list(FILTER language_flags EXCLUDE REGEX "^-D")
  if(LUMENTRA_PCH AND NOT language_flags)
    lumentra_library_pch()
    target_precompile_headers(${name} REUSE_FROM lumentra_library_pch)
  endif()
endfunction()

# Sets OUT to the imported target of the pkg-config package PKG.
function(lumentra_package pkg out)
  string(MAKE_C_IDENTIFIER ${pkg} pkgid)
  if(NOT TARGET PkgConfig::PKG_${pkgid})
    pkg_check_modules(PKG_${pkgid} REQUIRED IMPORTED_TARGET GLOBAL ${pkg})
  endif()
  set(${out} PkgConfig::PKG_${pkgid} PARENT_SCOPE)
endfunction()

# In the Debug builds (the sanitizer builds of scripts/test) test programs' own code is not optimised. Their speed lies
# in the libraries they call, which stay -O1; optimising long test bodies of assertions and matchers was two thirds of
# their compile time, and test programs are most of the suite's build on a small machine. What the sanitizers check is
# the same either way. (The flag comes after the build type's own, so it wins; the shared precompiled GoogleTest
# header is made with it too.)
set(LUMENTRA_TEST_CODEGEN $<$<CONFIG:Debug>:-O0>)
# For the same reason their memory accesses call AddressSanitizer's checks instead of carrying each check inline: the
# checks are the same, and the code to optimise and compile is a tenth smaller.
if(LUMENTRA_SANITIZER STREQUAL "address")
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    list(APPEND LUMENTRA_TEST_CODEGEN -fsanitize-address-outline-instrumentation)
  else()
    list(APPEND LUMENTRA_TEST_CODEGEN --param=asan-instrumentation-with-call-threshold=0)
  endif()
endif()

# With clang, libraries and test programs take the headers that nearly all their batches read precompiled, once for
# all of them: clang accepts a target's own -D definitions and include folders beside a header precompiled without
# them, as long as the language options are the same. A source still includes what it uses, which the GCC build (no
# precompiled header) checks.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(LUMENTRA_PCH ON)
else()
  set(LUMENTRA_PCH OFF)
endif()

# The standard headers that most sources read: parsed, and their common templates instantiated, once instead of once
# a batch, which is a tenth of a library batch's compile time under the sanitizers.
set(LUMENTRA_PCH_STD <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstdio> <cstdlib> <cstring>
  <functional> <map> <memory> <mutex> <optional> <string> <string_view> <utility> <vector>)

# The target whose precompiled standard headers every library reuses, compiled as they are.
function(lumentra_library_pch)
  if(TARGET lumentra_library_pch)
    return()
  endif()
  add_library(lumentra_library_pch OBJECT ${CMAKE_SOURCE_DIR}/cmake/LibraryPrecompiled.cpp)
  target_compile_options(lumentra_library_pch PRIVATE ${LUMENTRA_WARNINGS})
  target_precompile_headers(lumentra_library_pch PRIVATE ${LUMENTRA_PCH_STD})
  # The same header makes the same bytes, so that ccache (with the sloppiness scripts/test sets) keeps the batches
  # from one clean build to the next.
  target_compile_options(lumentra_library_pch PRIVATE -Xclang -fno-pch-timestamp)
endfunction()

# GoogleTest's header is a third of the compile time of a small test program's batch under the sanitizers, and every
# test program reads it. The target whose precompiled GoogleTest header every test program reuses, compiled as they
# are.
function(lumentra_test_pch)
  if(TARGET lumentra_test_pch)
    return()
  endif()
  add_library(lumentra_test_pch OBJECT ${CMAKE_SOURCE_DIR}/tests/support/TestPrecompiled.cpp)
  target_include_directories(lumentra_test_pch PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/platform)
  target_compile_options(lumentra_test_pch PRIVATE ${LUMENTRA_WARNINGS} ${LUMENTRA_TEST_CODEGEN})
  target_link_libraries(lumentra_test_pch PRIVATE GTest::gmock GTest::gtest)
  target_precompile_headers(lumentra_test_pch PRIVATE <gtest/gtest.h>)
  # The same header makes the same bytes, so that ccache (with the sloppiness scripts/test sets) keeps the programs'
  # batches from one clean build to the next.
  target_compile_options(lumentra_test_pch PRIVATE -Xclang -fno-pch-timestamp)
endfunction()

# No test entry reaches the session bus of whoever runs the tests, and so neither the user's keyring nor the user's
# running programs: the address is set empty (an unset one would still lead GLib to the user's bus in
# $XDG_RUNTIME_DIR). Logins then go to the home's keychain file. A suite that needs a bus runs in one of its own
# (dbus-run-session; for a Secret Service, tests/peers/keyring_session.sh), which sets the address for it.
function(lumentra_test_without_session_bus name)
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT_MODIFICATION "DBUS_SESSION_BUS_ADDRESS=set:")
endfunction()

# lumentra_test(NAME SOURCES ... [DEPS ...] [THREADED] [OPTIMISED] [TIMEOUT s] [PARTS n])
#   One GoogleTest program under the ctest entry NAME. PARTS shares its tests out over up to n entries (NAME, NAME/2,
#   ...) once it links, so that ctest -j spreads a long program over the cores; each entry pays the program's start-up
#   and first-use work again (seconds under the sanitizers), so only programs of long tests ask for it. Properties set
#   on the entry NAME in the folder hold for all of them. THREADED suites also run in the ThreadSanitizer build;
#   that build runs nothing else. OPTIMISED suites, whose behaviour depends on how the code is optimised (crash
#   capture, the application run end to end), also run in the Release build that users run (label "optimised").
function(lumentra_test name)
  cmake_parse_arguments(T "THREADED;OPTIMISED" "TIMEOUT;PARTS" "SOURCES;DEPS" ${ARGN})
  if(LUMENTRA_SANITIZER STREQUAL "thread" AND NOT T_THREADED)
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  set_property(GLOBAL APPEND PROPERTY LUMENTRA_TESTS ${name})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/src/platform)
  target_compile_options(${name} PRIVATE ${LUMENTRA_WARNINGS} ${LUMENTRA_TEST_CODEGEN})
  target_link_libraries(${name} PRIVATE ${T_DEPS} lumentra_testsupport lumentra_testmain GTest::gmock GTest::gtest)
  if(LUMENTRA_PCH)
    lumentra_test_pch()
    target_precompile_headers(${name} REUSE_FROM lumentra_test_pch)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  if(T_OPTIMISED)
    lumentra_optimised_test(${name} ${name})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "LUMENTRA_BUNDLE=${LUMENTRA_BUNDLE_DIR};LUMENTRA_ARTIFACTS=${LUMENTRA_ARTIFACTS_DIR};LUMENTRA_SOURCE_DIR=${CMAKE_SOURCE_DIR};LUMENTRA_BUILD_DIR=${CMAKE_BINARY_DIR}")
  lumentra_test_without_session_bus(${name})
  # LeakSanitizer's end-of-run scan can crash reading the dynamic TLS of the GL driver's libraries (a fault of GCC 12's
  # sanitizer runtime with this glibc, depending on memory layout), in any test that loads the driver or runs a
  # program that does; without the interception it keeps scanning everything else. Clang 14's runtime has not been
  # seen to crash so, but the whole suite is known to pass under it with the option, so both compilers keep it.
  if(LUMENTRA_SANITIZER STREQUAL "address")
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT_MODIFICATION
      "ASAN_OPTIONS=path_list_prepend:intercept_tls_get_addr=0")
  endif()
  if(TARGET lumentra_bundle)
    add_dependencies(${name} lumentra_bundle)
  endif()
  # The folder may still add to the entry's properties after this call: the parts take them at its end.
  if(T_PARTS GREATER 1)
    cmake_language(EVAL CODE "cmake_language(DEFER CALL lumentra_test_parts [[${name}]] ${T_PARTS})")
  endif()
endfunction()

# Marks the ctest entry TEST (and the entries it is shared out over) as one the Release build also runs, and the
# target PROGRAM as one that build makes for it (lumentra_optimised_tests).
function(lumentra_optimised_test test program)
  set_property(TEST ${test} APPEND PROPERTY LABELS optimised)
  set_property(GLOBAL APPEND PROPERTY LUMENTRA_OPTIMISED_TESTS ${program})
endfunction()

# Shares the tests of the program NAME out over ctest entries (see lumentra_test), once it links.
function(lumentra_test_parts name parts)
  set(properties ${CMAKE_CURRENT_BINARY_DIR}/${name}-parts-properties.cmake)
  set(entries ${CMAKE_CURRENT_BINARY_DIR}/${name}-parts.cmake)
  set(text "")
  foreach(property TIMEOUT ENVIRONMENT ENVIRONMENT_MODIFICATION LABELS)
    get_property(value TEST ${name} PROPERTY ${property})
    string(TOLOWER "entry_${property}" variable)
    string(APPEND text "set(${variable} [==[${value}]==])\n")
  endforeach()
  string(APPEND text "set(entry_directory [==[${CMAKE_CURRENT_BINARY_DIR}]==])\nset(entry_parts ${parts})\n")
  file(GENERATE OUTPUT ${properties} CONTENT "${text}")
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${name}> -DNAME=${name} -DPROPERTIES=${properties} -DOUT=${entries} -P ${CMAKE_SOURCE_DIR}/cmake/LumentraTestEntries.cmake
    VERBATIM)
  # A program not built since this rule or its entry's properties last changed keeps its one entry. ctest reads a
  # folder's included files before its entries, so cmake/test-parts includes these after every folder's entries.
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name}-parts-include.cmake
    "if(EXISTS [==[${entries}]==] AND NOT [==[${properties}]==] IS_NEWER_THAN [==[${entries}]==])\n"
    "  include([==[${entries}]==])\nendif()\n")
  set_property(GLOBAL APPEND PROPERTY LUMENTRA_TEST_PARTS_FILES ${CMAKE_CURRENT_BINARY_DIR}/${name}-parts-include.cmake)
endfunction()

# The replay driver of fuzz/driver.cpp, for the programs that take it in place of libFuzzer's. It is the same for each:
# compiled once, it is a few seconds less for every program under the sanitizers.
function(lumentra_fuzz_driver)
  if(TARGET lumentra_fuzz_driver)
    return()
  endif()
  add_library(lumentra_fuzz_driver OBJECT ${CMAKE_SOURCE_DIR}/fuzz/driver.cpp)
  target_compile_options(lumentra_fuzz_driver PRIVATE ${LUMENTRA_WARNINGS})
  if(LUMENTRA_PCH)
    lumentra_library_pch()
    target_precompile_headers(lumentra_fuzz_driver REUSE_FROM lumentra_library_pch)
  endif()
endfunction()

# lumentra_fuzz(NAME SOURCES ... [DEPS ...] [SEEDS dir] [MAX_LEN bytes])
#   A libFuzzer-style target (LLVMFuzzerTestOneInput). With LUMENTRA_FUZZ=driver it is built with a small driver
#   that replays the seeds and then mutates them for a few seconds; with LUMENTRA_FUZZ=libfuzzer it is a libFuzzer
#   binary, whose new inputs go to build/fuzz-corpus/NAME (the seeds stay as they are) and crashers to
#   build/fuzz-artifacts. Either way ctest smoke-runs it. MAX_LEN raises libFuzzer's input size (4096 bytes unless
#   the seeds are longer) for a target whose faults need longer inputs.
function(lumentra_fuzz name)
  cmake_parse_arguments(F "" "SEEDS;MAX_LEN" "SOURCES;DEPS" ${ARGN})
  if(LUMENTRA_SANITIZER STREQUAL "thread")
    return()
  endif()
  if(NOT F_SEEDS)
    set(F_SEEDS ${CMAKE_SOURCE_DIR}/fuzz/seeds/${name})
  endif()
  if(LUMENTRA_FUZZ STREQUAL "libfuzzer")
    add_executable(${name} ${F_SOURCES})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(corpus ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
    set(artifacts ${CMAKE_BINARY_DIR}/fuzz-artifacts)
    file(MAKE_DIRECTORY ${corpus} ${artifacts})
    set(command ${name} -max_total_time=5 -artifact_prefix=${artifacts}/${name}- ${corpus} ${F_SEEDS})
    if(F_MAX_LEN)
      list(INSERT command 1 -max_len=${F_MAX_LEN})
    endif()
  else()
    lumentra_fuzz_driver()
    add_executable(${name} ${F_SOURCES} $<TARGET_OBJECTS:lumentra_fuzz_driver>)
    set(command ${name} --seconds=5 ${F_SEEDS})
  endif()
  set_property(GLOBAL APPEND PROPERTY LUMENTRA_TESTS ${name})
  set_property(GLOBAL APPEND PROPERTY LUMENTRA_FUZZ_TARGETS ${name})
  target_compile_options(${name} PRIVATE ${LUMENTRA_WARNINGS})
  target_link_libraries(${name} PRIVATE ${F_DEPS})
  if(LUMENTRA_PCH)
    lumentra_library_pch()
    target_precompile_headers(${name} REUSE_FROM lumentra_library_pch)
  endif()
  add_test(NAME ${name} COMMAND ${command})
  set_tests_properties(${name} PROPERTIES TIMEOUT 120 LABELS fuzz
    ENVIRONMENT "LUMENTRA_BUNDLE=${LUMENTRA_BUNDLE_DIR}")
  lumentra_test_without_session_bus(${name})
  if(TARGET lumentra_bundle)
    add_dependencies(${name} lumentra_bundle)
  endif()
endfunction()
