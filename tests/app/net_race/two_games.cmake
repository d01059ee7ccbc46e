# Two games on 127.0.0.1 through their network windows, pressed with the
# pointer on X displays of their own (two_games.sh): the server's "Create
# Server" and "Start" in the race on "ring", the client's "Create Client" and
# "Connect" in the hub. Both connect, play and end with 0 on Ctrl-C.
# -DPROGRAM=<Korvo_d11> -DCONTENT=<its content folder> -DHOME=<scratch folder>
file(REMOVE_RECURSE "${HOME}")
file(MAKE_DIRECTORY "${HOME}")
execute_process(
  COMMAND sh "${CMAKE_CURRENT_LIST_DIR}/two_games.sh" "${PROGRAM}" "${CONTENT}" "${HOME}" "${CMAKE_CURRENT_LIST_DIR}"
  RESULT_VARIABLE result ERROR_VARIABLE errors TIMEOUT 110)
foreach(role server client)
  set(log_${role} "")
  set(path "${HOME}/${role}/xdg/Korvo Viraze Zerera/log.txt")
  if(EXISTS "${path}")
    file(READ "${path}" log_${role})
  endif()
endforeach()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the run ended with '${result}': ${errors}\nserver:\n${log_server}\nclient:\n${log_client}")
endif()

# Each pattern found in that game's log.
function(expect role)
  foreach(pattern IN LISTS ARGN)
    if(NOT log_${role} MATCHES "${pattern}")
      message(FATAL_ERROR "the ${role}'s log lacks '${pattern}':\n${log_${role}}")
    endif()
  endforeach()
endfunction()
expect(server "Scene ring created" "Play state started" "server: client 0 \\(127\\.0\\.0\\.1:[0-9]+\\) connected"
       "Game loop ended")
# The client's developer web host is on a port of its own.
expect(client "Developer web host on 127\\.0\\.0\\.1:8023" "Play state started" "client: connected as client 0 of 64"
       "Game loop ended")
foreach(role server client)
  string(REGEX MATCH "[^\n]*(Assertion failure| : ERROR : Network : )[^\n]*" bad "${log_${role}}")
  if(bad)
    message(FATAL_ERROR "the ${role}'s log has: ${bad}")
  endif()
endforeach()
