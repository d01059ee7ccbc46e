# The debugger kit belongs to the Lua area: its stand-in's header needs no
# engine header, only src/lua/ includes it, and the core includes nothing of
# Lua (tavik_core does not link LuaJIT).
# -DROOT=<source tree> -DCXX=<compiler>
include(${CMAKE_CURRENT_LIST_DIR}/../support/layering.cmake)
check_header_stands_alone(shims/tilde/tilde.h)

set(offenders)
find_sources_including(kit_users "tilde/")
foreach(source ${kit_users})
  if(NOT source MATCHES "/src/lua/")
    list(APPEND offenders "${source} (debugger kit)")
  endif()
endforeach()
find_sources_including(lua_users "(lua\\.h|lua\\.hpp|lauxlib\\.h|lualib\\.h|luajit\\.h|tavik/lua/)")
foreach(source ${lua_users})
  if(source MATCHES "/src/core/|/include/tavik/core/")
    list(APPEND offenders "${source} (Lua in the core)")
  endif()
endforeach()
fail_on_offenders("${offenders}" "the Lua debugger kit or Lua reaches past the Lua area")
