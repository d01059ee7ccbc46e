# The profiler kit stays behind the profiler: its stand-in's header needs no
# engine header, and no engine or game source outside src/core/profiler/
# includes it (threads are named through tavik/core/profiler.h).
# -DROOT=<source tree> -DCXX=<compiler>
include(${CMAKE_CURRENT_LIST_DIR}/../support/layering.cmake)
check_header_stands_alone(shims/remotery/remotery.h)

find_sources_including(users "remotery/")
set(offenders)
foreach(source ${users})
  if(NOT source MATCHES "/src/core/profiler/")
    list(APPEND offenders "${source}")
  endif()
endforeach()
fail_on_offenders("${offenders}" "the profiler kit's header is included outside the profiler")
