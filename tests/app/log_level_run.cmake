# The log option at start-up. -DLEVEL=0: the run ends well (normal_run.cmake)
# and log.txt holds nothing logged after the options were read, which
# standard output still shows. -DLEVEL=2: every line reaches log.txt as it is
# written, so a run killed with SIGKILL once started has its start-up there.
# -DPROGRAM=<Korvo_d11> -DHOME=<scratch folder> -DARGS=<options, separated by '|'> -DLEVEL=<0 or 2>
set(startup "Counted [0-9]+ CPU cores" "Creating [0-9]+ main threads" "GameSystems created")
if(LEVEL EQUAL 0)
  set(ARGS "${ARGS}|-log|0")
  include(${CMAKE_CURRENT_LIST_DIR}/normal_run.cmake)
  file(READ "${folder}/log.txt" log)
  foreach(line ${startup})
    if(NOT output MATCHES "INFO : [A-Za-z]+ : ${line}")
      message(FATAL_ERROR "standard output lacks '${line}':\n${output}")
    endif()
    if(log MATCHES "${line}")
      message(FATAL_ERROR "log.txt holds '${line}' under -log 0:\n${log}")
    endif()
  endforeach()
  return()
endif()

file(REMOVE_RECURSE "${HOME}")
file(MAKE_DIRECTORY "${HOME}")
string(REPLACE "|" ";" ARGS "${ARGS}")
set(folder "${HOME}/xdg/Korvo Viraze Zerera")
# Run without a wrapper, so the result names the signal that ended it.
set(ENV{HOME} "${HOME}")
set(ENV{XDG_DATA_HOME} "${HOME}/xdg")
execute_process(
  COMMAND sh "${CMAKE_CURRENT_LIST_DIR}/kill_when_logged.sh" "${folder}/log.txt" "GameSystems created" 60
          "${PROGRAM}" ${ARGS} -log 2
  WORKING_DIRECTORY "${HOME}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 120)
if(NOT result MATCHES "[Kk]illed")
  message(FATAL_ERROR "the run was not killed once started ('${result}'):\n${output}\n${errors}")
endif()
file(READ "${folder}/log.txt" log)
foreach(line ${startup})
  if(NOT log MATCHES "INFO : [A-Za-z]+ : ${line}")
    message(FATAL_ERROR "log.txt lacks '${line}' after the kill:\n${log}")
  endif()
endforeach()
