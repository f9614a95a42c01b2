# Run after a test program links (cmake -P): lists the program's tests and writes the ctest entries that share
# them out, so that ctest -j spreads one long program over the cores instead of waiting for it on one.
#   -DPROGRAM=<test program> -DNAME=<its ctest entry> -DPROPERTIES=<file> -DOUT=<file>
# PROPERTIES holds the entry's properties as they stand after its folder is read (entry_timeout, entry_environment,
# entry_environment_modification, entry_labels, entry_directory) and the most entries to make (entry_parts). The program's own entry runs the first part; NAME/2, NAME/3, ...
# run the others. Each part is a run of consecutive tests in the program's own order, named one by one in
# GTEST_FILTER, so every test runs in exactly one entry and after the same neighbours as in a whole run.
# If the program cannot list its tests, OUT registers nothing and the program's entry runs them all.
cmake_minimum_required(VERSION 3.25)

include(${PROPERTIES})
file(REMOVE ${OUT})

# Under ThreadSanitizer a program may need a fixed address-space layout even to start (see scripts/test).
execute_process(COMMAND ${PROGRAM} --gtest_list_tests
  OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_QUIET TIMEOUT 120)
if(NOT status EQUAL 0)
  find_program(setarch setarch)
  cmake_host_system_information(RESULT arch QUERY OS_PLATFORM)
  if(setarch)
    execute_process(COMMAND ${setarch} ${arch} -R ${PROGRAM} --gtest_list_tests
      OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_QUIET TIMEOUT 120)
  endif()
  if(NOT status EQUAL 0)
    message(WARNING "${NAME} could not list its tests (${status}); its one entry runs them all")
    return()
  endif()
endif()

# "Suite." on a line of its own, then "  Test" lines; either may end in a "  # GetParam() = ..." comment.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(tests "")
set(suite "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "  #.*$" "" line "${line}")
  if(line MATCHES "^([^ ].*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  ([^ ]+)$" AND NOT suite STREQUAL "")
    set(test "${suite}.${CMAKE_MATCH_1}")
    # A name with a filter's own characters in it cannot be named alone: run the program whole.
    if(test MATCHES "[*?:; -]")
      message(WARNING "${NAME}: ${test} cannot stand in a filter; its one entry runs all its tests")
      return()
    endif()
    list(APPEND tests "${test}")
  elseif(NOT line STREQUAL "")
    message(WARNING "${NAME}: unexpected line in its list of tests: ${line}; its one entry runs them all")
    return()
  endif()
endforeach()
list(LENGTH tests count)
if(count LESS 2)
  return()
endif()

set(parts ${entry_parts})
if(count LESS parts)
  set(parts ${count})
endif()

set(text "# Written by cmake/LumentraTestEntries.cmake after ${NAME} linked.\n")
math(EXPR last "${parts} - 1")
foreach(part RANGE ${last})
  math(EXPR begin "${part} * ${count} / ${parts}")
  math(EXPR end "(${part} + 1) * ${count} / ${parts}")
  math(EXPR length "${end} - ${begin}")
  list(SUBLIST tests ${begin} ${length} chosen)
  list(JOIN chosen ":" filter)
  set(environment ${entry_environment} "GTEST_FILTER=${filter}")
  if(part EQUAL 0)
    set(entry "${NAME}")
  else()
    math(EXPR number "${part} + 1")
    set(entry "${NAME}/${number}")
    string(APPEND text "add_test([==[${entry}]==] [==[${PROGRAM}]==])\n")
  endif()
  string(APPEND text "set_tests_properties([==[${entry}]==] PROPERTIES TIMEOUT [==[${entry_timeout}]==]"
    " WORKING_DIRECTORY [==[${entry_directory}]==] ENVIRONMENT [==[${environment}]==]")
  if(NOT entry_environment_modification STREQUAL "")
    string(APPEND text " ENVIRONMENT_MODIFICATION [==[${entry_environment_modification}]==]")
  endif()
  if(NOT entry_labels STREQUAL "")
    string(APPEND text " LABELS [==[${entry_labels}]==]")
  endif()
  string(APPEND text ")\n")
endforeach()
file(WRITE ${OUT} "${text}")
