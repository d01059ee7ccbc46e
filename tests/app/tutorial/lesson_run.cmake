# The README's sample lesson, headless and offline: "-track ring_lesson"
# with the lesson's log channels on. Nobody is at the controls, so each of
# its seven exercises has to end by itself: the race starts, the car is put
# up to speed with the accelerator held for it, passes the second gate, is
# moved to the last sector and finishes its lap. The run is asked to quit
# once the seventh exercise has logged its result, then checked: it ended
# well (normal_run.cmake), each exercise passed once and in turn, the gate
# and the lap were driven before the exercises that wait for them passed,
# the lap was kept in the user folder's "replays/" (made for it), and no assertion, error,
# script error or missing file is in the log.
# -DPROGRAM=<Korvo_d11> -DHOME=<scratch folder> -DARGS=<options, '|'> [-DSECONDS=<time limit>]
set(LOG_CHANNELS ActivityCPP,TutorialModule,CheckpointSystem)
# No "replays/" folder yet: saving the lap makes it.
set(replays "${HOME}/xdg/Korvo Viraze Zerera/replays")
# An exercise's result: its text, then its start and end times.
set(result_line "ActivityCPP : [^\n]*[0-9] [0-9.]+")
set(UNTIL_LOGGED "ActivityCPP : .*[0-9] [0-9]")
set(UNTIL_LOGGED_COUNT 7)
include(${CMAKE_CURRENT_LIST_DIR}/../normal_run.cmake)

file(READ "${folder}/log.txt" log)
check_absent("${log}" "Assertion failure" " : ERROR : " "Lua error" "missing" "not found")

string(REGEX MATCHALL "${result_line}" results "${log}")
list(LENGTH results count)
if(NOT count EQUAL 7)
  message(FATAL_ERROR "${count} exercises ended, not 7:\n${results}")
endif()
# One after the other: each starts once the one before has ended.
set(previous_end 0)
foreach(result IN LISTS results)
  if(NOT result MATCHES "ActivityCPP : Passed ([0-9.]+) ([0-9.]+)$")
    message(FATAL_ERROR "an exercise did not pass: '${result}'")
  endif()
  if(CMAKE_MATCH_1 LESS previous_end OR CMAKE_MATCH_2 LESS CMAKE_MATCH_1)
    message(FATAL_ERROR "an exercise out of turn: '${result}' after one that ended at ${previous_end}")
  endif()
  set(previous_end ${CMAKE_MATCH_2})
endforeach()

# The module first; the car's pass of the second gate (checkpoint 1) before
# the exercise that waits past it, and the lap's end on the line before the
# last one passes (it would also pass on its time limit).
set(passed "ActivityCPP : Passed ")
check_in_order("${log}" "TutorialModule : Driving" ${passed} ${passed} ${passed} ${passed}
               "CheckpointSystem : 0 crosssed: 1 0" ${passed} ${passed}
               "CheckpointSystem : lap = 1, sector = 3 sectortime = [0-9.]+" ${passed})

file(GLOB laps "${replays}/ring_lesson__v4_*")
list(LENGTH laps kept)
if(NOT kept EQUAL 1)
  message(FATAL_ERROR "the lesson's lap is not kept once in ${replays}: ${laps}")
endif()
