# Runs the program waiting for the Lua debugger (-tilde 2), which never
# comes: the one Ctrl-C of normal_run.cmake during the wait must end the run
# in order (exit 0) without starting play.
# -DPROGRAM=<Korvo_d11> -DHOME=<scratch folder> -DARGS=<options, separated by '|'>
set(ARGS "${ARGS}|-tilde|2")
# Any free port in place of the game's fixed one, so two test runs on one
# machine do not meet there.
set(ENV{TAVIK_TILDE_PORT} 0)
include(${CMAKE_CURRENT_LIST_DIR}/normal_run.cmake)
file(READ "${folder}/log.txt" log)
if(log MATCHES "Starting play state")
  message(FATAL_ERROR "the run went on into play after Ctrl-C:\n${log}")
endif()
check_in_order("${log}" "GameSystems created" "Execute Shutdown" "GameSystems destroyed" "Game loop ended")
