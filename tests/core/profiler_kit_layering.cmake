# The profiler kit stays behind the profiler: its stand-in's header needs no
# engine header, and no engine or game source outside src/core/profiler/
# includes it (threads are named through tavik/core/profiler.h).
# -DROOT=<source tree> -DCXX=<compiler>
execute_process(
  COMMAND "${CXX}" -std=c++20 -fsyntax-only -x c++ "${ROOT}/shims/remotery/remotery.h"
  RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the kit's header does not stand alone:\n${errors}")
endif()

file(GLOB_RECURSE sources "${ROOT}/include/*.h" "${ROOT}/src/*.h" "${ROOT}/src/*.cpp" "${ROOT}/app/*.h"
     "${ROOT}/app/*.cpp")
set(offenders)
foreach(source ${sources})
  if(source MATCHES "/src/core/profiler/")
    continue()
  endif()
  file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]remotery/")
  if(lines)
    list(APPEND offenders "${source}")
  endif()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "the profiler kit's header is included outside the profiler:\n  ${text}")
endif()
