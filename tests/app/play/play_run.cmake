# A person plays the README's race on an X display of its own, on the GL
# back end, with the built-in keys (play_keys.sh presses them): Enter takes
# the car, the countdown runs, the race starts, Up drives the car through its
# first gate, a frame taken after the start differs from one taken before it
# (the car moved), and the player leaves through the pause menu to the hub
# and quits there: the game ends by itself with exit code 0.
# -DPROGRAM=<Korvo_d11> -DHOME=<scratch folder> -DARGS=<options>
set(ENV{TAVIK_D3D11} gl)
# Frames spread over the run at any frame rate (play_keys.sh waits for one
# after the start); the log's order tells which came before the start.
set(shots 10,50,100,200,400,800,1600,3200)
set(ENV{TAVIK_SCREENSHOT} ${shots})
set(SECONDS 240)
set(LOG_CHANNELS CheckpointSystem)
set(XVFB 1)
set(folder "${HOME}/xdg/Korvo Viraze Zerera")
set(WRAP sh "${CMAKE_CURRENT_LIST_DIR}/play_keys.sh" "${folder}/log.txt")
include(${CMAKE_CURRENT_LIST_DIR}/../normal_run.cmake)

file(READ "${folder}/log.txt" log)
check_absent("${log}" "ERROR : " "No font face" "Ignoring command line parameter")
check_in_order("${log}" "Event started: event:/race/countdown" "Event started: event:/race/countdown"
               "Event started: event:/race/countdown" "Event started: event:/race/racestarted" "0 crosssed: 1 0"
               "Event started: event:/ui/menuconfirm" "Scene pits_garage_01 created" "Prepare Shutdown"
               "Game loop ended")
# The last frame written before the start and the last one after it.
string(FIND "${log}" "event:/race/racestarted" start)
string(SUBSTRING "${log}" 0 ${start} before)
string(SUBSTRING "${log}" ${start} -1 after)
string(REGEX MATCHALL "Wrote the frame to [^\n]*screenshot_[0-9]+\\.png" before_shots "${before}")
string(REGEX MATCHALL "Wrote the frame to [^\n]*screenshot_[0-9]+\\.png" after_shots "${after}")
if(NOT before_shots OR NOT after_shots)
  message(FATAL_ERROR "frames ${shots} do not straddle the start: before ${before_shots}, after ${after_shots}")
endif()
list(GET before_shots -1 first)
list(GET after_shots -1 last)
string(REGEX MATCH "screenshot_[0-9]+\\.png" first "${first}")
string(REGEX MATCH "screenshot_[0-9]+\\.png" last "${last}")
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${folder}/${first}" "${folder}/${last}"
                RESULT_VARIABLE same)
if(same EQUAL 0)
  message(FATAL_ERROR "${first} (before the start) and ${last} (after it) are the same picture")
endif()
