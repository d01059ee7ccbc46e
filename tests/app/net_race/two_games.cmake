# Two games on 127.0.0.1 through their network windows, pressed with the
# pointer and the keyboard on X displays of their own (two_games.sh): the
# server's "Create Server" and "Start", the client's "Create Client", its
# race and "Connect", both in the hub; then the server starts the race on
# "ring", the client follows it into the race, both take their cars, the
# race starts, and the client's car, driven by the client's keys, passes its
# first gate on the server. Both end with 0 on Ctrl-C. The client plays the
# race's start as the server does: three seconds of countdown, one start and
# one piece of music.
# With -DRACE_SECONDS=<s> both players drive for that long after the
# client's start; with -DCLIENT_FRAME_RATE=<n> the client's race runs at
# most n frames a second, as on a slow machine; with -DMAX_GAP=<metres> the
# host's car as the client simulates it stays that close to the server's,
# tick for tick.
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
set(timed "")
if(DEFINED RACE_SECONDS)
  # Nothing reads their pixels: the journal-only back end leaves the cores
  # to the simulation, whose frame rates are what is measured.
  set(timed RACE_SECONDS=${RACE_SECONDS} DRIVE_SERVER=1 TAVIK_D3D11=journal)
endif()
if(DEFINED CLIENT_FRAME_RATE)
  list(APPEND timed CLIENT_FRAME_RATE=${CLIENT_FRAME_RATE})
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env SERVER_WEB=${server_port} CLIENT_WEB=${client_port} GAME_PORT=${game_port}
          TAVIK_LOG_CHANNELS=CheckpointSystem,VehiclePose ${timed}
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
# A race of a few seconds may end before the client's car is at its gate.
set(crossed "")
if(NOT DEFINED RACE_SECONDS)
  set(crossed ".*1 crosssed: 1 0")
endif()
expect(server "Play state started.*${joined}.*Scene ring created.*${started}${crossed}.*Game loop ended")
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

# The race's start on the client, once each as on the server, however its
# corrections rewound it.
string(FIND "${log_client}" "Scene ring created" race_begins)
string(SUBSTRING "${log_client}" ${race_begins} -1 client_race)
# The race's music is one of two pieces; the hub's is another.
foreach(cue "event:/race/countdown=3" "event:/race/racestarted=1" "event:/music/(gameplay|maintitle)=1")
  string(REPLACE "=" ";" cue "${cue}")
  list(GET cue 0 event)
  list(GET cue 1 expected)
  string(REGEX MATCHALL "Event started: ${event}" played "${client_race}")
  list(LENGTH played count)
  if(NOT count EQUAL expected)
    message(FATAL_ERROR "the client played ${event} ${count} times, not ${expected}:\n${client_race}")
  endif()
endforeach()
if(DEFINED MAX_GAP)
  execute_process(COMMAND awk -f "${CMAKE_CURRENT_LIST_DIR}/pose_gap.awk"
                          "${HOME}/server/xdg/Korvo Viraze Zerera/log.txt" "${HOME}/client/xdg/Korvo Viraze Zerera/log.txt"
                  OUTPUT_VARIABLE gap OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE gap_result)
  string(REPLACE " " ";" gap "${gap}")
  list(LENGTH gap fields)
  if(NOT gap_result EQUAL 0 OR NOT fields EQUAL 5)
    message(FATAL_ERROR "the poses could not be compared (${gap_result}): ${gap}")
  endif()
  list(GET gap 0 compared)
  list(GET gap 1 largest)
  list(GET gap 2 at)
  list(GET gap 3 median)
  list(GET gap 4 rate)
  message(STATUS "the host's car on the client at ${rate} frames a second: ${compared} ticks compared, ${largest} m "
                 "apart at most (tick ${at}), median ${median} m")
  # Half the race's frames at least (an unheld client's counted as 10 a
  # second): the server logs a tick every frame.
  set(frames_a_second 10)
  if(DEFINED CLIENT_FRAME_RATE)
    set(frames_a_second ${CLIENT_FRAME_RATE})
    # A client that ran faster than asked would prove nothing.
    math(EXPR most "${CLIENT_FRAME_RATE} + 1")
    if(rate GREATER most)
      message(FATAL_ERROR "the client ran its race at ${rate} frames a second, not ${CLIENT_FRAME_RATE}")
    endif()
  endif()
  math(EXPR least "${RACE_SECONDS} * ${frames_a_second} / 2")
  if(compared LESS least)
    message(FATAL_ERROR "only ${compared} of the client's ticks had the server's pose, not ${least}")
  endif()
  if(largest GREATER MAX_GAP)
    message(FATAL_ERROR "the host's car on the client was ${largest} m from the server's at tick ${at}")
  endif()
endif()
