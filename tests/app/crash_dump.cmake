# Runs the program with its hidden crash option and checks what the crash left
# in the user folder: one dump, and a log with the description and a trace
# that names the program's functions; the process must end within seconds.
# -DPROGRAM=<Korvo_d11> -DHOME=<scratch folder> [-DMODE=<crash kind>]
# -DEXPECT=<texts log.txt must hold, separated by '|'>
file(REMOVE_RECURSE "${HOME}")
file(MAKE_DIRECTORY "${HOME}")
string(TIMESTAMP started "%s" UTC)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "HOME=${HOME}" "XDG_DATA_HOME=${HOME}/xdg" "${PROGRAM}" -crashtest ${MODE}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 60)
string(TIMESTAMP ended "%s" UTC)
math(EXPR seconds "${ended} - ${started}")
if(result EQUAL 0)
  message(FATAL_ERROR "the crash test option did not crash:\n${output}\n${errors}")
endif()
if(seconds GREATER 30)
  message(FATAL_ERROR "the crashed process took ${seconds} s to end (${result}):\n${output}\n${errors}")
endif()
set(folder "${HOME}/xdg/Korvo Viraze Zerera")
file(GLOB dumps "${folder}/crash_*.dmp")
list(LENGTH dumps count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one crash dump in ${folder}, found ${count}\n${output}\n${errors}")
endif()
file(READ "${folder}/log.txt" log)
string(REPLACE "|" ";" EXPECT "${EXPECT}")
foreach(expected ${EXPECT} "main() line " "Korvo Viraze Zerera has crashed!")
  string(FIND "${log}" "${expected}" at)
  if(at LESS 0)
    message(FATAL_ERROR "log.txt lacks '${expected}':\n${log}")
  endif()
endforeach()
string(FIND "${errors}" "[Korvo Viraze Zerera has crashed!] Please send ${folder}/crash_" at)
if(at LESS 0)
  message(FATAL_ERROR "the crash box did not name the dump:\n${errors}")
endif()
