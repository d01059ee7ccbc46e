# Files a unity build compiles alone: their "using namespace gx", or
# libjpeg's TRUE, FALSE, FAR and LOCAL(), would reach the files after them in
# a batch.
set(TAVIK_UNITY_ALONE src/rendering/resource_list.cpp src/rendering/constant_buffer.cpp src/rendering/material.cpp
    src/ui/markup_image_jpeg.cpp tests/ui/markup_image_test.cpp)

# The tree's root, for the fuzz build as for the main one.
get_filename_component(TAVIK_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# Every .cpp below the given folders.
function(tavik_glob_sources out)
  set(srcs)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND srcs ${found})
  endforeach()
  # X11's headers define macros such as None, Status and Bool, which break the
  # files after them in a unity batch: a file that includes them builds alone.
  foreach(src ${srcs})
    file(STRINGS ${src} x11 REGEX "^#include <X11/" LIMIT_COUNT 1)
    file(RELATIVE_PATH relative ${TAVIK_SOURCE_ROOT} ${src})
    if(x11 OR relative IN_LIST TAVIK_UNITY_ALONE)
      set_source_files_properties(${src} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()

# Engine areas are OBJECT libraries: every object, and so every registration
# object in it, reaches the program.
function(tavik_area name)
  cmake_parse_arguments(ARG "" "" "DIRS;LIBS" ${ARGN})
  tavik_glob_sources(srcs ${ARG_DIRS})
  add_library(${name} OBJECT ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# Test code is compiled without optimisation, which halves its build: it
# runs once, and the engine code it calls stays optimised.
function(tavik_unoptimised_tests target)
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    target_compile_options(${target} PRIVATE -O0)
  endif()
  # The same undefined-behaviour checks, ending in a trap rather than a call
  # with its own record: unoptimised test code kept a record per check (nine
  # tenths of a test program's data, scanned by the leak check at every exit)
  # and took a fifth longer to build. The test programs' ASan reports the trap
  # with its stack (tests/support/test_main.cpp); the engine's code keeps the
  # runtime's full messages.
  if(TAVIK_SANITIZE STREQUAL "address")
    target_compile_options(${target} PRIVATE -fsanitize-undefined-trap-on-error)
  endif()
endfunction()

# One GoogleTest executable per area; every test runs with its own user folder.
function(tavik_test_area name)
  cmake_parse_arguments(ARG "" "LABEL" "DIRS;LIBS;UNSET_ENV;ENV;SUITE_LOCKS;SUITE_COSTS;PRECOMPILE" ${ARGN})
  tavik_glob_sources(srcs ${ARG_DIRS})
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE tavik_test_support tavik_core GTest::gtest GTest::gmock ${ARG_LIBS})
  tavik_unoptimised_tests(${name})
  # PRECOMPILE: headers most of a big area's files include, parsed once for
  # all its batches in a unity build (a fifth of each batch's time); a
  # developer's file-by-file build keeps its plain includes.
  if(TAVIK_UNITY AND ARG_PRECOMPILE)
    target_precompile_headers(${name} PRIVATE ${ARG_PRECOMPILE})
  endif()
  # CTest starts a test program once per suite: a position-dependent program
  # starts without relocating its millions of pointers first.
  target_link_options(${name} PRIVATE -no-pie)
  # Test files are unoptimised and light: larger batches parse the shared
  # headers and instantiate their templates fewer times (a batch of 32 takes
  # a fifth less time than two of 16, and peaks near 2.3 GiB under ASan).
  set_target_properties(${name} PROPERTIES UNITY_BUILD_BATCH_SIZE ${TAVIK_UNITY_TEST_BATCH})
  set(home ${CMAKE_BINARY_DIR}/testhome)
  file(MAKE_DIRECTORY ${home})
  set(labels ${name})
  if(ARG_LABEL)
    list(APPEND labels ${ARG_LABEL})
  endif()
  # The ThreadSanitizer pass runs only these, so it builds only these.
  if(ARG_LABEL STREQUAL "concurrency")
    if(NOT TARGET concurrency_tests)
      add_custom_target(concurrency_tests)
    endif()
    add_dependencies(concurrency_tests ${name})
  endif()
  # UNSET_ENV: variables the tests must not inherit (such as the proxy ones).
  set(unset)
  foreach(variable ${ARG_UNSET_ENV})
    list(APPEND unset "${variable}=unset:")
  endforeach()
  # ENV: more NAME=value settings of the area's tests.
  set(env "XDG_DATA_HOME=${home}/xdg;HOME=${home}")
  foreach(setting ${ARG_ENV})
    string(APPEND env ";${setting}")
  endforeach()
  # SUITE_LOCKS: suite=lock pairs; suites of one lock never run at once.
  # SUITE_COSTS: suite=seconds pairs; CTest starts the costly suites first, so
  # a long one does not begin last and hold up the end of the run.
  # One CTest test per suite, found when CTest starts (a build runs no test):
  # process start and exit under the sanitizers cost more than most tests.
  set(suites ${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.cmake)
  string(CONCAT script
    "set(exe [==[$<TARGET_FILE:${name}>]==])\n"
    "set(name ${name})\n"
    "set(workdir [==[${CMAKE_CURRENT_BINARY_DIR}]==])\n"
    "set(list_file [==[${CMAKE_CURRENT_BINARY_DIR}/${name}_suites.txt]==])\n"
    "set(labels [==[${labels}]==])\n"
    "set(env [==[${env}]==])\n"
    "set(unset [==[${unset}]==])\n"
    "set(timeout 900)\n"
    "set(suite_locks [==[${ARG_SUITE_LOCKS}]==])\n"
    "set(suite_costs [==[${ARG_SUITE_COSTS}]==])\n"
    "include([==[${PROJECT_SOURCE_DIR}/cmake/tavik_suites.cmake]==])\n")
  file(GENERATE OUTPUT ${suites} CONTENT "${script}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${suites})
endfunction()
