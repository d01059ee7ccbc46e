# Runs the program the way a player would, in a fresh user folder, and checks
# that it ends well: exit code 0, the version line on standard output and in
# log.txt, and every line of both in the "file(line) : LEVEL : Channel : "
# form, ended by CR LF.
# -DPROGRAM=<Korvo_d11> -DHOME=<scratch folder> [-DARGS=<options, separated by '|'>]
file(REMOVE_RECURSE "${HOME}")
file(MAKE_DIRECTORY "${HOME}")
string(REPLACE "|" ";" ARGS "${ARGS}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "HOME=${HOME}" "XDG_DATA_HOME=${HOME}/xdg" "${PROGRAM}" ${ARGS}
  WORKING_DIRECTORY "${HOME}"
  RESULT_VARIABLE result OUTPUT_FILE "${HOME}/stdout.txt" ERROR_VARIABLE errors TIMEOUT 60)
file(READ "${HOME}/stdout.txt" output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the program ended with '${result}':\n${output}\n${errors}")
endif()

# file(READ) drops CRs: the line ends are checked on the bytes.
function(check_lines path)
  file(READ "${path}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\1 " bytes "${hex}")
  string(REPLACE "0d 0a " "" bytes "${bytes}")
  if(bytes MATCHES "(^| )(0d|0a) ")
    message(FATAL_ERROR "${path} has a line not ended by CR LF")
  endif()
  file(READ "${path}" text)
  set(version "main\\.cpp\\([0-9]+\\) : INFO : Global : v[0-9]+\\.[0-9]+[a-z]* [A-Z][a-z][a-z] [ 0-9][0-9] [0-9]+ [0-9A-F]+ Steam Demo D3D11 Linux x64\n")
  if(NOT text MATCHES "${version}")
    message(FATAL_ERROR "${path} lacks the version line:\n${text}")
  endif()
  string(REGEX REPLACE "\n$" "" text "${text}")
  string(REPLACE ";" "," text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[^ ()/\\\\]+\\([0-9]+\\) : (INFO|WARN|ERROR) : [A-Za-z0-9_]+ : ")
      message(FATAL_ERROR "a line of ${path} out of form: '${line}'")
    endif()
  endforeach()
endfunction()

set(folder "${HOME}/xdg/Korvo Viraze Zerera")
if(NOT EXISTS "${folder}/log.txt")
  message(FATAL_ERROR "no log.txt in ${folder}:\n${output}\n${errors}")
endif()
check_lines("${HOME}/stdout.txt")
check_lines("${folder}/log.txt")
file(GLOB dumps "${folder}/crash_*" "${HOME}/crash_*")
if(dumps)
  message(FATAL_ERROR "a normal run left crash files: ${dumps}")
endif()
