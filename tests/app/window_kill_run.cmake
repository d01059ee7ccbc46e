# Runs the program on an X display of its own and kills its X connection once
# play has started: the game takes that as the close request and ends in
# order well inside the run's time (normal_run.cmake), with the loss logged
# once and no assertion.
# -DPROGRAM=<Korvo_d11> -DHOME=<scratch folder> -DARGS=<options, '|'>
set(XVFB 1)
set(STAGES 1)
set(SECONDS 60)
set(WRAP sh "${CMAKE_CURRENT_LIST_DIR}/windowkill_when_logged.sh" "${HOME}/xdg/Korvo Viraze Zerera/log.txt"
    "Play state started")
string(TIMESTAMP started "%s")
include(${CMAKE_CURRENT_LIST_DIR}/normal_run.cmake)
string(TIMESTAMP ended "%s")
math(EXPR took "${ended} - ${started}")
if(took GREATER_EQUAL SECONDS)
  message(FATAL_ERROR "the run went on without its X connection until it was interrupted")
endif()
file(READ "${folder}/log.txt" log)
check_logged_once("${log}" "Lost the connection to the X display")
check_absent("${log}" "Assertion failure" "X11 error")
