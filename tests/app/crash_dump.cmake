# Runs the program with its hidden crash option and checks what the crash left
# in the user folder: one dump, and a log with the description and a trace
# that names the program's functions.
# -DPROGRAM=<Korvo_d11> -DHOME=<scratch folder>
file(REMOVE_RECURSE "${HOME}")
file(MAKE_DIRECTORY "${HOME}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "HOME=${HOME}" "XDG_DATA_HOME=${HOME}/xdg" "${PROGRAM}" -crashtest
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 120)
if(result EQUAL 0)
  message(FATAL_ERROR "the crash test option did not crash:\n${output}\n${errors}")
endif()
set(folder "${HOME}/xdg/Korvo Viraze Zerera")
file(GLOB dumps "${folder}/crash_*.dmp")
list(LENGTH dumps count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one crash dump in ${folder}, found ${count}\n${output}\n${errors}")
endif()
file(READ "${folder}/log.txt" log)
foreach(expected "SE EXCEPTION_ACCESS_VIOLATION at address 0x" "Invalid operation: read at address 0x0"
                 "CrashDeliberately() line " "tavik::MainBody() line " "main() line ")
  string(FIND "${log}" "${expected}" at)
  if(at LESS 0)
    message(FATAL_ERROR "log.txt lacks '${expected}':\n${log}")
  endif()
endforeach()
string(FIND "${errors}" "[Korvo Viraze Zerera has crashed!] Please send ${folder}/crash_" at)
if(at LESS 0)
  message(FATAL_ERROR "the crash box did not name the dump:\n${errors}")
endif()
