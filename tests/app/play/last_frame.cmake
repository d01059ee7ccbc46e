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
  probe_frame("${folder}/${last}" facts ${ARGN})
  set(${facts_out} "${facts}" PARENT_SCOPE)
  set(${frame_out} "${last}" PARENT_SCOPE)
endfunction()
# probe_frame(<file> <facts variable> <boxes...>): what frame_probe
# (${PROBE}) reads in the file with the boxes given, also printed; a fatal
# error where the file is not a readable PNG.
function(probe_frame file facts_out)
  execute_process(COMMAND "${PROBE}" "${file}" ${ARGN}
                  RESULT_VARIABLE probed OUTPUT_VARIABLE facts ERROR_VARIABLE problem)
  if(NOT probed EQUAL 0)
    message(FATAL_ERROR "${file} is not a readable PNG: ${problem}")
  endif()
  message(STATUS "${file}: ${facts}")
  set(${facts_out} "${facts}" PARENT_SCOPE)
endfunction()
# log_after(<marker> <what failed> <text variable>): ${folder}/log.txt from
# the marker's first line on; a fatal error "<what failed>" without it.
function(log_after marker failed text_out)
  file(READ "${folder}/log.txt" log)
  string(FIND "${log}" "${marker}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${failed}")
  endif()
  string(SUBSTRING "${log}" ${at} -1 after)
  set(${text_out} "${after}" PARENT_SCOPE)
endfunction()
# frame_fact(<facts> <probe> <variable>): the value frame_probe gave for the
# probe ("edges 0.1:0.5:0.2:0.3", "tone ..."); a fatal error where it gave
# none, which would pass every floor unseen (an empty value is never LESS).
function(frame_fact facts probe out)
  string(REPLACE "." "\\." pattern "${probe}")
  string(REGEX MATCH "${pattern} ([0-9.]+)" ignored "${facts}")
  if("${CMAKE_MATCH_1}" STREQUAL "")
    message(FATAL_ERROR "the frame probe gave no '${probe}': ${facts}")
  endif()
  set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
