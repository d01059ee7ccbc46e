# -featurelevel with a level the sample content has no packs for.
# -DPROGRAM=<Korvo_d11> -DHOME=<scratch folder> -DARGS=<options, '|'> -DLEVEL=<option value>
# Below the game's least level (20): the option is refused with one ERROR and
# the run plays through every stage on the best level (normal_run.cmake).
# A level the game takes but the content lacks (41): the message, exit 1, no
# dump, and no assertion.
if(LEVEL LESS 40)
  set(ARGS "${ARGS}|-featurelevel|${LEVEL}")
  set(STAGES 1)
  include(${CMAKE_CURRENT_LIST_DIR}/normal_run.cmake)
  file(READ "${folder}/log.txt" log)
  check_logged_once("${log}" "ERROR : Global : Refused the option featurelevel: Model 2_0 is below the game's least, Model 4_0")
  check_absent("${log}" "Assertion failure")
  return()
endif()
file(REMOVE_RECURSE "${HOME}")
file(MAKE_DIRECTORY "${HOME}")
string(REPLACE "|" ";" ARGS "${ARGS}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "HOME=${HOME}" "XDG_DATA_HOME=${HOME}/xdg" "${PROGRAM}" ${ARGS} -featurelevel ${LEVEL}
  WORKING_DIRECTORY "${HOME}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 90)
set(folder "${HOME}/xdg/Korvo Viraze Zerera")
set(box "The content has no shader packs for the GPU's feature level, Model 4_1")
include(${CMAKE_CURRENT_LIST_DIR}/content_fault.cmake)
check_content_fault("${result}" "${output}" "${errors}" "${folder}" "${box}" "ERROR : Global : ${box}")
file(READ "${folder}/log.txt" log)
string(FIND "${log}" "Assertion failure" at)
if(NOT at EQUAL -1)
  message(FATAL_ERROR "log.txt has an assertion:\n${log}")
endif()
