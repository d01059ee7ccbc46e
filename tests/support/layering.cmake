# Shared steps of the layering checks (cmake -P scripts given -DROOT and -DCXX).

# Fails unless the header compiles with no engine include path.
function(check_header_stands_alone header)
  execute_process(
    COMMAND "${CXX}" -std=c++20 -fsyntax-only -x c++ "${ROOT}/${header}"
    RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the kit's header does not stand alone:\n${errors}")
  endif()
endfunction()

# Every engine and game source whose include lines match pattern.
function(find_sources_including out pattern)
  file(GLOB_RECURSE sources "${ROOT}/include/*.h" "${ROOT}/src/*.h" "${ROOT}/src/*.cpp" "${ROOT}/app/*.h"
       "${ROOT}/app/*.cpp")
  set(found)
  foreach(source ${sources})
    file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]${pattern}")
    if(lines)
      list(APPEND found "${source}")
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(fail_on_offenders offenders what)
  if(offenders)
    list(JOIN offenders "\n  " text)
    message(FATAL_ERROR "${what}:\n  ${text}")
  endif()
endfunction()
