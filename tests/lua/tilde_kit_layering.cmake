# The debugger kit belongs to the Lua area: its stand-in's header needs no
# engine header, only src/lua/ includes it, and the core includes nothing of
# Lua (tavik_core does not link LuaJIT).
# -DROOT=<source tree> -DCXX=<compiler>
execute_process(
  COMMAND "${CXX}" -std=c++20 -fsyntax-only -x c++ "${ROOT}/shims/tilde/tilde.h"
  RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the kit's header does not stand alone:\n${errors}")
endif()

file(GLOB_RECURSE sources "${ROOT}/include/*.h" "${ROOT}/src/*.h" "${ROOT}/src/*.cpp" "${ROOT}/app/*.h"
     "${ROOT}/app/*.cpp")
set(offenders)
foreach(source ${sources})
  file(STRINGS "${source}" kit REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]tilde/")
  if(kit AND NOT source MATCHES "/src/lua/")
    list(APPEND offenders "${source} (debugger kit)")
  endif()
  file(STRINGS "${source}" lua REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](lua\\.h|lua\\.hpp|lauxlib\\.h|lualib\\.h|luajit\\.h|tavik/lua/)")
  if(lua AND source MATCHES "/src/core/|/include/tavik/core/")
    list(APPEND offenders "${source} (Lua in the core)")
  endif()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "the Lua debugger kit or Lua reaches past the Lua area:\n  ${text}")
endif()
