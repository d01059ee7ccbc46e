# The README's race against the lap records, on the sample content, headless
# and offline, with the laps the build recorded in the user folder's
# "replays/". The log channel "CheckpointSystem" is on, as the README's
# command switches it on. The race ends by itself once every racer is in,
# and the game goes back to its start-up scene: the run is asked to quit a
# few seconds later, then checked: it ended well (normal_run.cmake), the
# countdown ran to the start, every racer passed the line and ended lap LAPS
# with a time before the start-up scene came, and no assertion, error,
# script error or missing file is in the log.
# With GRID set, RACERS are asked and GRID take the start: the log has the
# one warning of the racers left out, and the GRID racers run the race to its
# end as above. Either way the first finish is heard once. With PROBE set
# (the wav_probe tool) the race is heard as well: its -audiocapture holds the
# race's sounds where its log puts them (race_capture.cmake).
# -DPROGRAM=<Korvo_d11> -DHOME=<scratch folder> -DARGS=<options, '|'> -DREPLAYS=<folder of the laps>
# -DRACERS=<racers asked> -DLAPS=<laps> [-DGRID=<grid places>] [-DSECONDS=<time limit>] [-DPROBE=<wav_probe>]
set(USER_FILES "${REPLAYS}")
if(DEFINED PROBE)
  set(ARGS "${ARGS}|-audiocapture|${HOME}/race.wav")
endif()
set(LOG_CHANNELS CheckpointSystem)
set(UNTIL_LOGGED "GameLoop : Scene pits_garage_01 created")
set(UNTIL_LOGGED_COUNT 1)
string(TIMESTAMP began "%s")
include(${CMAKE_CURRENT_LIST_DIR}/../normal_run.cmake)
string(TIMESTAMP ended "%s")
math(EXPR ran "${ended} - ${began} + 1")

file(READ "${folder}/log.txt" log)
check_in_order("${log}" "Scene ring created" "Event started: event:/race/countdown" "Event started: event:/race/countdown"
               "Event started: event:/race/countdown" "Event started: event:/race/racestarted")
check_absent("${log}" "Assertion failure" " : ERROR : " "Lua error" "missing" "not found")

if(DEFINED GRID)
  math(EXPR left "${RACERS} - ${GRID}")
  string(REGEX MATCHALL "WARN : Gameplay : [0-9]+ racers for a grid of[^\n]*" caps "${log}")
  if(NOT caps STREQUAL "WARN : Gameplay : ${RACERS} racers for a grid of ${GRID} places: ${left} left out")
    message(FATAL_ERROR "log.txt lacks the one warning of ${left} racers left out of ${GRID} places: '${caps}'")
  endif()
  check_absent("${log}" "AI drivers left out")
  set(RACERS ${GRID})
endif()

# Each racer passes the line (the first sector's checkpoint) under its own number.
string(REGEX MATCHALL "CheckpointSystem : [0-9]+ crosssed: 0 0" passes "${log}")
set(racers "")
foreach(pass IN LISTS passes)
  string(REGEX REPLACE "CheckpointSystem : ([0-9]+) crosssed.*" "\\1" racer "${pass}")
  list(APPEND racers ${racer})
endforeach()
list(REMOVE_DUPLICATES racers)
list(LENGTH racers seen)
if(NOT seen EQUAL RACERS)
  message(FATAL_ERROR "${seen} racers passed the line, not ${RACERS}: ${racers}")
endif()
# The last lap's last sector ends on the line: once per racer, with its
# time, all before the race gives way to the start-up scene.
string(FIND "${log}" "GameLoop : Scene pits_garage_01 created" over)
if(over EQUAL -1)
  message(FATAL_ERROR "the race did not end: log.txt lacks the start-up scene after it")
endif()
string(SUBSTRING "${log}" 0 ${over} race)
string(REGEX MATCHALL "CheckpointSystem : lap = ${LAPS}, sector = 3 sectortime = [0-9.]+" ends "${race}")
list(LENGTH ends finished)
if(NOT finished EQUAL RACERS)
  message(FATAL_ERROR "${finished} racers ended lap ${LAPS}, not ${RACERS}:\n${ends}")
endif()
foreach(end IN LISTS ends)
  if(end MATCHES "= 0\\.0+$")
    message(FATAL_ERROR "a racer ended lap ${LAPS} without a time: ${end}")
  endif()
endforeach()
string(REGEX MATCHALL "Event started: event:/race/finishline" finishes "${race}")
list(LENGTH finishes heard)
if(NOT heard EQUAL 1)
  message(FATAL_ERROR "the first finish was heard ${heard} times, not once")
endif()
if(DEFINED PROBE)
  include(${CMAKE_CURRENT_LIST_DIR}/../audio/race_capture.cmake)
  check_race_capture("${log}" "${HOME}/race.wav" "${PROBE}" ${ran})
endif()
