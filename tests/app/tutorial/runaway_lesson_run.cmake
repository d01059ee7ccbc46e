# The sample lesson with a script that never returns: the lesson logs a line,
# then loops. "while true do end" (the default) is compiled by LuaJIT, so no
# hook reaches it: Ctrl-C finds the frame stuck, the run ends with the
# interrupt's exit code, and log.txt holds the lesson's last line and the
# interrupt's own, flushed at the end. A loop that stays in the interpreter
# (LOOP, given Ctrl-C DELAY seconds in) is interrupted as the lesson's own
# error, once, and the game ends in order: exit 0 (or 130 should the frame
# still be stuck), no assertion on the way.
# -DPROGRAM=<Korvo_d11> -DCONTENTPACK=<contentpack> -DSTAGE=<the staged sample sources> -DHOME=<scratch folder>
# [-DSECONDS=<time limit>] [-DLOOP=<the loop's Lua text> -DDELAY=<seconds before Ctrl-C>]
file(REMOVE_RECURSE "${HOME}")
# The staged sample sources with a lessons.lua of the test's own, packed by
# the content tool as the build packs them.
set(stage "${HOME}/stage")
set(data "${HOME}/data")
file(COPY "${STAGE}/" DESTINATION "${stage}")
file(READ "${stage}/packs/game/lessons.lua" lessons)
set(last "The lesson loops for ever")
if(NOT DEFINED LOOP)
  set(LOOP "while true do end")
  set(interpreted FALSE)
else()
  set(interpreted TRUE)
endif()
if(NOT DEFINED DELAY)
  set(DELAY 20)
endif()
string(REPLACE "    local car = vehicle:Id()\n"
       "    Tavik.DebugOutput(1, \"lessons.lua\", \"INFO\", \"Lesson\", \"${last}\")\n    ${LOOP}\n"
       lessons "${lessons}")
string(FIND "${lessons}" "${LOOP}" placed)
if(placed EQUAL -1)
  message(FATAL_ERROR "the sample lesson has no line to put the loop after")
endif()
file(WRITE "${stage}/packs/game/lessons.lua" "${lessons}")
execute_process(COMMAND "${CONTENTPACK}" --source "${stage}" --out "${data}" RESULT_VARIABLE packed
                OUTPUT_QUIET ERROR_VARIABLE pack_errors)
if(NOT packed EQUAL 0)
  message(FATAL_ERROR "the content tool failed (${packed}):\n${pack_errors}")
endif()

if(NOT DEFINED SECONDS)
  set(SECONDS 180)
endif()
set(folder "${HOME}/xdg/Korvo Viraze Zerera")
# Ctrl-C a while after the log opened, when the lesson has long been
# looping: the loop's own line may still sit in the log's buffer, so no line
# can say when.
file(WRITE "${HOME}/interrupt.sh" "(
  until [ -e \"$1\" ]; do
    kill -0 $$ 2>/dev/null || exit 0
    sleep 0.5
  done
  sleep ${DELAY}
  kill -INT $$
) </dev/null >/dev/null 2>&1 &
shift
exec \"$@\"
")
# The developer web host on a port of this run's own (normal_run.cmake).
set(web "")
if(DEFINED FREE_PORT)
  execute_process(COMMAND "${FREE_PORT}" OUTPUT_VARIABLE port OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(web -web ${port})
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "HOME=${HOME}" "XDG_DATA_HOME=${HOME}/xdg" "TAVIK_D3D11=journal"
          sh "${HOME}/interrupt.sh" "${folder}/log.txt" "${PROGRAM}" -path "${data}/" nosteam -vsync -track ring_lesson ${web}
  WORKING_DIRECTORY "${HOME}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT ${SECONDS})
file(READ "${folder}/log.txt" log)
string(FIND "${log}" " : INFO : Lesson : ${last}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "log.txt lacks the lesson's last line:\n${log}")
endif()
if(interpreted)
  if(NOT result EQUAL 0 AND NOT result EQUAL 130)
    message(FATAL_ERROR "the program ended with '${result}', not in order:\n${errors}\n${output}\n${log}")
  endif()
  string(REGEX MATCHALL "Script interrupted" interrupts "${log}")
  list(LENGTH interrupts count)
  if(NOT count EQUAL 2)  # the script's error line and its message box
    message(FATAL_ERROR "log.txt holds ${count} interrupt texts, not the lesson's error and its box:\n${log}")
  endif()
  string(FIND "${log}" "Assertion failure" assertion)
  if(NOT assertion EQUAL -1)
    message(FATAL_ERROR "an assertion failed on the way out:\n${log}")
  endif()
  return()
endif()
if(NOT result EQUAL 130)
  message(FATAL_ERROR "the program ended with '${result}', not the interrupt's 130:\n${errors}\n${output}")
endif()
if(NOT log MATCHES " : ERROR : Global : Interrupted \\(the frame did not advance\\): ending the run\r?\n$")
  message(FATAL_ERROR "log.txt does not end with the interrupt's line:\n${log}")
endif()
