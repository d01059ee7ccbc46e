# The run of normal_run.cmake on the sample hub, which also names every node
# of its models: no "Unknown node" line on standard output or in log.txt,
# and no warning the sample content could avoid.
include(${CMAKE_CURRENT_LIST_DIR}/normal_run.cmake)
file(READ "${folder}/log.txt" log)
foreach(text "${output}" "${log}")
  string(REGEX MATCH "[^\n]*Unknown node[^\n]*" unknown "${text}")
  if(unknown)
    message(FATAL_ERROR "the sample hub has a node nobody knows: ${unknown}")
  endif()
endforeach()
check_only_unavoidable_warnings("${log}")
