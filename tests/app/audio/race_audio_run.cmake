# The README's race of AI drivers, headless, with -audiocapture: the capture
# is a WAV no longer than the run (the clock's real time, not its frames), in which the three countdown beeps and the
# start tone begin at the mix times the log gives for their events
# ("Event started: ... at <s> s"), the engines sound all along the race, and
# the finish chime begins at the first finish. With -DUNTIL=racestarted the
# run ends at the start (the sanitized build's short run): the beeps, the
# start tone and the engines' idle between the beeps.
# -DPROGRAM=<Korvo_d11> -DPROBE=<wav_probe> -DHOME=<scratch folder> -DARGS=<options, '|'> -DREPLAYS=<laps>
# [-DSECONDS=<time limit>] [-DUNTIL=finishline|racestarted]
set(USER_FILES "${REPLAYS}")
set(ARGS "${ARGS}|-audiocapture|${HOME}/race.wav")
if(NOT DEFINED UNTIL)
  set(UNTIL finishline)
endif()
set(UNTIL_LOGGED "Event started: event:/race/${UNTIL}")
set(UNTIL_LOGGED_COUNT 1)
string(TIMESTAMP began "%s")
include(${CMAKE_CURRENT_LIST_DIR}/../normal_run.cmake)
string(TIMESTAMP ended "%s")
math(EXPR ran "${ended} - ${began} + 1")

file(READ "${folder}/log.txt" log)
check_absent("${log}" "Assertion failure" " : ERROR : FMOD")
foreach(line "No audio device: mixing on a timer|Audio device opened" "Audio capture written")
  if(NOT log MATCHES "${line}")
    message(FATAL_ERROR "log.txt lacks '${line}'")
  endif()
endforeach()
string(REGEX MATCHALL "Event started: event:/race/(countdown|racestarted|finishline) at [0-9.]+ s" starts "${log}")
set(checks "")
set(beeps 0)
set(idle "")
foreach(start IN LISTS starts)
  string(REGEX REPLACE ".*/race/([a-z]+) at ([0-9.]+) s" "\\1;\\2" parts "${start}")
  list(GET parts 0 event)
  list(GET parts 1 at)
  list(APPEND checks "onset:${at}")
  if(event STREQUAL "countdown")
    math(EXPR beeps "${beeps} + 1")
    if(beeps EQUAL 1)
      set(idle ${at})
    endif()
  elseif(event STREQUAL "racestarted")
    set(race_start ${at})
  else()
    set(race_end ${at})
  endif()
endforeach()
if(UNTIL STREQUAL "racestarted")
  # From the first beep to the start: the half seconds between the beeps
  # hold the grid's engines at idle.
  set(race_end ${race_start})
  set(race_start ${idle})
endif()
if(NOT beeps EQUAL 3 OR NOT DEFINED race_start OR NOT DEFINED race_end)
  message(FATAL_ERROR "log.txt lacks the three beeps, the start and the ${UNTIL}: ${starts}")
endif()
execute_process(COMMAND "${PROBE}" "${HOME}/race.wav" ${checks} "sound:${race_start}:${race_end}"
                        "length:${race_end}:${ran}"
                RESULT_VARIABLE probed OUTPUT_VARIABLE found ERROR_VARIABLE why)
message(STATUS "${found}")
if(NOT probed EQUAL 0)
  message(FATAL_ERROR "the capture does not hold the race: ${why}")
endif()
