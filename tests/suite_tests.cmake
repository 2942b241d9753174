# quorvalen_discover_tests(<program> [TEST_FILTER f] [PROPERTIES ...] [DISCOVERY_MODE m] [DISCOVERY_TIMEOUT s]):
# gtest_discover_tests's arguments. With QUORVALEN_TESTS_PER_SUITE each GoogleTest suite of the program is one
# CTest test (one process for its tests, named "<program>/<suite>"); otherwise each test is one, as
# gtest_discover_tests makes them. The suites are listed when CTest starts, as the tests are in PRE_TEST mode.
set(QUORVALEN_SUITE_LIST_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/suite_list.cmake)
# A suite whose tests all passed or skipped, with at least one skipped, ends with this code: CTest shows it
# skipped, never as a pass (a test that failed beside it still fails the suite).
set(QUORVALEN_SUITE_SKIP_CODE 77)
# Suites whose tests each need a fresh process, even when the others run a suite per process: one asks the sound
# devices before anything else in its process has; the MIDI ports of one test must be gone before the next opens
# its own.
set(QUORVALEN_OWN_PROCESS_SUITES AudioPlugins RtMidiDevicesTest)

# A test that takes no resource group of its own takes one "cpu" slot: test.sh gives CTest as many as tests may
# compute at once, and one more test slot per sound server, so the sound tests, which mostly wait on real time, run
# beside that many others instead of in their place.
function(quorvalen_discover_tests program)
  cmake_parse_arguments(S "" "TEST_FILTER;DISCOVERY_MODE;DISCOVERY_TIMEOUT" "PROPERTIES" ${ARGN})
  if(NOT "RESOURCE_GROUPS" IN_LIST S_PROPERTIES)
    list(APPEND S_PROPERTIES RESOURCE_GROUPS cpu:1)
  endif()
  if(NOT QUORVALEN_TESTS_PER_SUITE)
    set(arguments)
    foreach(key TEST_FILTER DISCOVERY_MODE DISCOVERY_TIMEOUT)
      if(DEFINED S_${key})
        list(APPEND arguments ${key} "${S_${key}}")
      endif()
    endforeach()
    gtest_discover_tests(${program} ${arguments} ${S_UNPARSED_ARGUMENTS} PROPERTIES ${S_PROPERTIES})
    return()
  endif()
  if(NOT S_TEST_FILTER)
    set(S_TEST_FILTER "*")
  endif()
  if(NOT S_DISCOVERY_TIMEOUT)
    set(S_DISCOVERY_TIMEOUT 60)
  endif()
  # The skip is told by the exit code, and a suite may take as long as its tests together. The properties go to
  # the list script as CMake code: KEY [==[value]==] ...
  set(environment "QUORVALEN_TEST_SKIP_CODE=${QUORVALEN_SUITE_SKIP_CODE}")
  set(code "SKIP_RETURN_CODE ${QUORVALEN_SUITE_SKIP_CODE} TIMEOUT 1800")
  list(LENGTH S_PROPERTIES count)
  set(i 0)
  while(i LESS count)
    list(GET S_PROPERTIES ${i} key)
    math(EXPR j "${i} + 1")
    list(GET S_PROPERTIES ${j} value)
    if(key STREQUAL "ENVIRONMENT")
      string(APPEND environment ";${value}")
    elseif(NOT key MATCHES "^(SKIP_REGULAR_EXPRESSION|TIMEOUT)$")
      string(APPEND code " ${key} [==[${value}]==]")
    endif()
    math(EXPR i "${i} + 2")
  endwhile()
  string(APPEND code " ENVIRONMENT [==[${environment}]==]")

  get_property(serial GLOBAL PROPERTY quorvalen_suite_lists)
  if(NOT serial)
    set(serial 0)
  endif()
  math(EXPR serial "${serial} + 1")
  set_property(GLOBAL PROPERTY quorvalen_suite_lists ${serial})
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${program}_suites_${serial}.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${program}_suites_${serial}_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(QS_PROGRAM_NAME [==[${program}]==])
set(QS_PROGRAM [==[$<TARGET_FILE:${program}>]==])
set(QS_FILTER [==[${S_TEST_FILTER}]==])
set(QS_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(QS_TIMEOUT [==[${S_DISCOVERY_TIMEOUT}]==])
set(QS_PROPERTY_CODE [===[${code}]===])
set(QS_LIST_FILE [==[${list_file}]==])
set(QS_SEPARATE [==[${QUORVALEN_OWN_PROCESS_SUITES}]==])
include([==[${QUORVALEN_SUITE_LIST_SCRIPT}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
