# Two games on 127.0.0.1 through their network windows, pressed with the
# pointer on X displays of their own (two_games.sh): the server's "Create
# Server" and "Start", the client's "Create Client" and "Connect", both in
# the hub; then the server starts the race on "ring" and the client follows
# it into the race and takes its states. Both end with 0 on Ctrl-C.
# -DPROGRAM=<Korvo_d11> -DFREE_PORT=<free_port> -DCONTENT=<its content folder> -DHOME=<scratch folder>
file(REMOVE_RECURSE "${HOME}")
file(MAKE_DIRECTORY "${HOME}")
# Each game's developer web host on a port of this run's own.
foreach(role server client)
  execute_process(COMMAND "${FREE_PORT}" OUTPUT_VARIABLE ${role}_web OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE port_result)
  if(NOT port_result EQUAL 0)
    message(FATAL_ERROR "no free loopback port for the ${role}'s developer web host")
  endif()
endforeach()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env SERVER_WEB=${server_web} CLIENT_WEB=${client_web}
          sh "${CMAKE_CURRENT_LIST_DIR}/two_games.sh" "${PROGRAM}" "${CONTENT}" "${HOME}" "${CMAKE_CURRENT_LIST_DIR}"
  RESULT_VARIABLE result ERROR_VARIABLE errors TIMEOUT 200)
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
expect(server "Play state started.*${joined}.*Scene ring created.*Game loop ended")
# The race's states reach the client once it is Ready. The client's
# developer web host is on a port of its own.
set(web "Developer web host on 127\\.0\\.0\\.1:${client_web}")
set(ready "Scene ring created.*Accepting network state")
expect(client "${web}.*Play state started.*client: connected as client 0 of 64.*${ready}.*Game loop ended")
foreach(role server client)
  string(REGEX MATCH "[^\n]*(Assertion failure| : ERROR : Network : |massively future-scheduled)[^\n]*" bad
         "${log_${role}}")
  if(bad)
    message(FATAL_ERROR "the ${role}'s log has: ${bad}")
  endif()
endforeach()
