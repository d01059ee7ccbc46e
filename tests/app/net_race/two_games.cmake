# Two games on 127.0.0.1 through their network windows, pressed with the
# pointer and the keyboard on X displays of their own (two_games.sh): the
# server's "Create Server" and "Start", the client's "Create Client", its
# race and "Connect", both in the hub; then the server starts the race on
# "ring", the client follows it into the race, both take their cars, the
# race starts, and the client's car, driven by the client's keys, passes its
# first gate on the server. Both end with 0 on Ctrl-C.
# -DPROGRAM=<Korvo_d11> -DFREE_PORT=<free_port> -DCONTENT=<its content folder> -DHOME=<scratch folder>
file(REMOVE_RECURSE "${HOME}")
file(MAKE_DIRECTORY "${HOME}")
# Each game's developer web host and the game's server on ports of this
# run's own.
foreach(role server client game)
  execute_process(COMMAND "${FREE_PORT}" OUTPUT_VARIABLE ${role}_port OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE port_result)
  if(NOT port_result EQUAL 0)
    message(FATAL_ERROR "no free loopback port for the ${role}")
  endif()
endforeach()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env SERVER_WEB=${server_port} CLIENT_WEB=${client_port} GAME_PORT=${game_port}
          TAVIK_LOG_CHANNELS=CheckpointSystem
          sh "${CMAKE_CURRENT_LIST_DIR}/two_games.sh" "${PROGRAM}" "${CONTENT}" "${HOME}" "${CMAKE_CURRENT_LIST_DIR}"
  RESULT_VARIABLE result ERROR_VARIABLE errors TIMEOUT 330)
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
# In each log, in this order.
set(joined "server: client 0 \\(127\\.0\\.0\\.1:[0-9]+\\) connected")
# The server's player 1 is the client's.
set(started "event:/race/racestarted")
expect(server "Play state started.*${joined}.*Scene ring created.*${started}.*1 crosssed: 1 0.*Game loop ended")
# The race's states reach the client once it is Ready. The client's
# developer web host is on a port of its own.
set(web "Developer web host on 127\\.0\\.0\\.1:${client_port}")
set(ready "Scene ring created.*Accepting network state")
expect(client "${web}.*Play state started.*client: connected as client 0 of 64.*${ready}.*${started}.*Game loop ended")
foreach(role server client)
  string(REGEX MATCH "[^\n]*(Assertion failure| : ERROR : Network : |massively future-scheduled)[^\n]*" bad
         "${log_${role}}")
  if(bad)
    message(FATAL_ERROR "the ${role}'s log has: ${bad}")
  endif()
endforeach()
