# The README's race of AI drivers, headless, to its start, with the master
# bus at 0 (TAVIK_FMOD_MASTER_VOLUME=0) and -audiocapture: every sound of the
# race goes through the master bus, so the capture, as long as the run, is
# silent from its first sample to its last, while the log names the sounds
# the race started (the three beeps and the start tone).
# -DPROGRAM=<Korvo_d11> -DPROBE=<wav_probe> -DHOME=<scratch folder> -DARGS=<options, '|'> -DREPLAYS=<laps>
# [-DSECONDS=<time limit>]
set(USER_FILES "${REPLAYS}")
set(ARGS "${ARGS}|-audiocapture|${HOME}/race.wav")
set(UNTIL_LOGGED "Event started: event:/race/racestarted")
set(UNTIL_LOGGED_COUNT 1)
set(WRAP env TAVIK_FMOD_MASTER_VOLUME=0)
string(TIMESTAMP began "%s")
include(${CMAKE_CURRENT_LIST_DIR}/../normal_run.cmake)
string(TIMESTAMP ended "%s")
math(EXPR ran "${ended} - ${began} + 1")

file(READ "${folder}/log.txt" log)
check_absent("${log}" "Assertion failure" " : ERROR : ")
check_in_order("${log}" "Event started: event:/race/countdown" "Event started: event:/race/countdown"
               "Event started: event:/race/countdown" "Event started: event:/race/racestarted at [0-9.]+ s"
               "Audio capture written")
string(REGEX MATCH "Event started: event:/race/racestarted at ([0-9.]+) s" started "${log}")
execute_process(COMMAND "${PROBE}" "${HOME}/race.wav" silent "length:${CMAKE_MATCH_1}:${ran}"
                RESULT_VARIABLE probed OUTPUT_VARIABLE found ERROR_VARIABLE why)
message(STATUS "${found}")
if(NOT probed EQUAL 0)
  message(FATAL_ERROR "the capture at master volume 0 is not silent: ${why}")
endif()
