# probe_last_frame(<log text> <what shows> <facts variable> <frame variable> <boxes...>)
# The last frame the log text says was written (in ${folder}), as frame_probe
# (${PROBE}) reads it with the boxes given: its facts and its file name.
function(probe_last_frame text what facts_out frame_out)
  string(REGEX MATCHALL "Wrote the frame to [^\n]*screenshot_[0-9]+\\.png" shots "${text}")
  if(NOT shots)
    message(FATAL_ERROR "no frame written while ${what} showed")
  endif()
  list(GET shots -1 last)
  string(REGEX MATCH "screenshot_[0-9]+\\.png" last "${last}")
  execute_process(COMMAND "${PROBE}" "${folder}/${last}" ${ARGN}
                  RESULT_VARIABLE probed OUTPUT_VARIABLE facts ERROR_VARIABLE problem)
  if(NOT probed EQUAL 0)
    message(FATAL_ERROR "${last} is not a readable PNG: ${problem}")
  endif()
  message(STATUS "${last}: ${facts}")
  set(${facts_out} "${facts}" PARENT_SCOPE)
  set(${frame_out} "${last}" PARENT_SCOPE)
endfunction()
