# Read by CTest (see tavik_test_area): one test per run of GoogleTest
# suites, so a suite's tests share one process. Set before this runs: exe, name, workdir,
# list_file, labels, env, unset, timeout, suite_locks, suite_costs.
if(NOT EXISTS "${exe}")
  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)
  return()
endif()

# Listing the tests starts the program, so its output is kept until the
# program is built again.
if(NOT EXISTS "${list_file}" OR "${exe}" IS_NEWER_THAN "${list_file}")
  execute_process(COMMAND "${exe}" --gtest_list_tests
    WORKING_DIRECTORY "${workdir}" TIMEOUT 60
    RESULT_VARIABLE result OUTPUT_VARIABLE listed ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    file(REMOVE "${list_file}")
    # A test that fails and shows why, rather than tests silently missing.
    add_test(${name}_NOT_LISTED "${exe}" --gtest_list_tests)
    set_tests_properties(${name}_NOT_LISTED PROPERTIES LABELS "${labels}"
      WORKING_DIRECTORY "${workdir}")
    return()
  endif()
  file(WRITE "${list_file}" "${listed}")
endif()

file(STRINGS "${list_file}" lines)
set(suites)
foreach(line IN LISTS lines)
  # Suite lines start in the first column: "Suite.", "Prefix/Suite." or
  # "Suite/0.  # TypeParam = ..."; the tests below them are indented.
  if(line MATCHES "^([^ #.]+)\\.")
    list(APPEND suites "${CMAKE_MATCH_1}")
  endif()
endforeach()

# Starting a sanitized test program costs about a third of a second of CPU
# (loading it, its static set-up, the leak check at exit), more than most
# suites take: suites share a process in runs of up to ${suites_per_test},
# the test named by its suites joined with "+". A suite with a lock or a
# cost keeps a process of its own.
if(NOT DEFINED suites_per_test)
  set(suites_per_test 8)
endif()
set(${name}_TESTS)
function(tavik_suite_test suites_of_test)
  list(JOIN suites_of_test "+" joined)
  list(TRANSFORM suites_of_test APPEND ".*" OUTPUT_VARIABLE filters)
  list(JOIN filters ":" filter)
  set(test "${name}.${joined}")
  add_test("${test}" "${exe}" "--gtest_filter=${filter}")
  set_tests_properties("${test}" PROPERTIES WORKING_DIRECTORY "${workdir}"
    LABELS "${labels}" ENVIRONMENT "${env}" TIMEOUT ${timeout})
  if(unset)
    set_tests_properties("${test}" PROPERTIES ENVIRONMENT_MODIFICATION "${unset}")
  endif()
  foreach(pair IN LISTS suite_locks)
    if(pair MATCHES "^(.+)=([^=]+)$" AND CMAKE_MATCH_1 STREQUAL suites_of_test)
      set_tests_properties("${test}" PROPERTIES RESOURCE_LOCK "${CMAKE_MATCH_2}")
    endif()
  endforeach()
  foreach(pair IN LISTS suite_costs)
    if(pair MATCHES "^(.+)=([0-9]+)$" AND CMAKE_MATCH_1 STREQUAL suites_of_test)
      set_tests_properties("${test}" PROPERTIES COST "${CMAKE_MATCH_2}")
    endif()
  endforeach()
  set(${name}_TESTS ${${name}_TESTS} "${test}" PARENT_SCOPE)
endfunction()
set(run)
foreach(suite IN LISTS suites)
  set(alone FALSE)
  foreach(pair IN LISTS suite_locks suite_costs)
    if(pair MATCHES "^(.+)=([^=]+)$" AND CMAKE_MATCH_1 STREQUAL suite)
      set(alone TRUE)
    endif()
  endforeach()
  if(alone)
    tavik_suite_test("${suite}")
    continue()
  endif()
  list(APPEND run "${suite}")
  list(LENGTH run count)
  if(count GREATER_EQUAL suites_per_test)
    tavik_suite_test("${run}")
    set(run)
  endif()
endforeach()
if(run)
  tavik_suite_test("${run}")
endif()
