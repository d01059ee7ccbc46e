# Runs the program the way a player would, in a fresh user folder, and checks
# that it ends well: exit code 0, the version line on standard output and in
# log.txt, and every line of both in the "file(line) : LEVEL : Channel : "
# form, ended by CR LF.
# -DPROGRAM=<Korvo_d11> -DHOME=<scratch folder> [-DARGS=<options, separated by '|'>] [-DSECONDS=<run time>] [-DSTAGES=1]
# [-DXVFB=1] [-DLOG_CHANNELS=<log channels to switch on, separated by ','>]
# A script including this one may set WORKDIR (the working folder, default
# HOME) and MAKE_DIRS (folders made before the run), both inside HOME,
# USER_FILES (files copied into the user folder before the run), and WRAP
# (below).
file(REMOVE_RECURSE "${HOME}")
file(MAKE_DIRECTORY "${HOME}")
if(NOT DEFINED WORKDIR)
  set(WORKDIR "${HOME}")
endif()
foreach(dir "${WORKDIR}" ${MAKE_DIRS})
  file(MAKE_DIRECTORY "${dir}")
endforeach()
set(folder "${HOME}/xdg/Korvo Viraze Zerera")
if(USER_FILES)
  file(MAKE_DIRECTORY "${folder}")
  file(COPY ${USER_FILES} DESTINATION "${folder}")
endif()
string(REPLACE "|" ";" ARGS "${ARGS}")
# -DFREE_PORT=<free_port>: the developer web host takes a port of this run's
# own (unless the test names one, or launches by URL, which cannot), so runs
# of two test trees, or two at once of one, never meet on its default port.
list(FIND ARGS -web web_given)
if(DEFINED FREE_PORT AND web_given EQUAL -1 AND NOT ARGS MATCHES "://")
  execute_process(COMMAND "${FREE_PORT}" OUTPUT_VARIABLE web_port OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE port_result)
  if(NOT port_result EQUAL 0)
    message(FATAL_ERROR "no free loopback port for the developer web host")
  endif()
  list(APPEND ARGS -web ${web_port})
endif()
# The game runs until it is asked to quit: Ctrl-C after a few seconds, which
# the program takes as the window's close request and ends in order. Only the
# program gets the signal (--foreground): timeout would otherwise send it to
# its process group too, and a second Ctrl-C ends a run that is not polling.
if(NOT DEFINED SECONDS)
  set(SECONDS 10)
  # A run that checks the stages and names no end of its own has seen them
  # all a few seconds after play starts: it quits then, within the 10 s.
  if(STAGES AND NOT DEFINED UNTIL_COUNT AND NOT DEFINED UNTIL_LOGGED AND NOT DEFINED WRAP)
    set(UNTIL_LOGGED "Play state started")
    set(UNTIL_LOGGED_COUNT 1)
  endif()
endif()
math(EXPR limit "${SECONDS} + 50")
# A script may set UNTIL_DIR and UNTIL_COUNT: the run is then asked to quit
# as soon as that folder holds that many files (SECONDS stays the limit).
set(command "${PROGRAM}" ${ARGS})
if(DEFINED UNTIL_COUNT)
  set(command sh "${CMAKE_CURRENT_LIST_DIR}/quit_when.sh" files "${UNTIL_DIR}" ${UNTIL_COUNT} ${command})
endif()
# Or UNTIL_LOGGED (an extended regular expression) and UNTIL_LOGGED_COUNT:
# asked to quit once log.txt holds that many lines matching it.
if(DEFINED UNTIL_LOGGED)
  set(command sh "${CMAKE_CURRENT_LIST_DIR}/quit_when.sh" logged "${folder}/log.txt" "${UNTIL_LOGGED}"
      ${UNTIL_LOGGED_COUNT} ${command})
endif()
# Or WRAP: a command that runs the program given after its arguments.
if(DEFINED WRAP)
  set(command ${WRAP} ${command})
endif()
# -DXVFB=1: on an X display of its own instead of headless.
if(XVFB)
  set(command sh "${CMAKE_CURRENT_LIST_DIR}/with_xvfb.sh" ${command})
endif()
set(environment "HOME=${HOME}" "XDG_DATA_HOME=${HOME}/xdg")
if(DEFINED LOG_CHANNELS)
  list(APPEND environment "TAVIK_LOG_CHANNELS=${LOG_CHANNELS}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env ${environment}
          timeout --foreground --preserve-status -s INT ${SECONDS} ${command}
  WORKING_DIRECTORY "${WORKDIR}"
  RESULT_VARIABLE result OUTPUT_FILE "${HOME}/stdout.txt" ERROR_VARIABLE errors TIMEOUT ${limit})
file(READ "${HOME}/stdout.txt" output)
if(NOT result EQUAL 0)
  # Standard error first: a sanitizer's report says why, and a long log is
  # shown cut in the middle.
  message(FATAL_ERROR "the program ended with '${result}':\n${errors}\nstandard output:\n${output}")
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
    # The scene's graphics set-up announces itself on the console with a bare word.
    # So does the track's spatial index with its size.
    if((line STREQUAL "initGraphics" OR line MATCHES "^[0-9]+ cells, [0-9]+ entries, [0-9]+ samples$")
       AND path MATCHES "stdout\\.txt$")
      continue()
    endif()
    if(NOT line MATCHES "^[^ ()/\\\\]+\\([0-9]+\\) : (INFO|WARN|ERROR) : [A-Za-z0-9_]+ : ")
      message(FATAL_ERROR "a line of ${path} out of form: '${line}'")
    endif()
  endforeach()
endfunction()

if(NOT EXISTS "${folder}/log.txt")
  message(FATAL_ERROR "no log.txt in ${folder}:\n${output}\n${errors}")
endif()
check_lines("${HOME}/stdout.txt")
check_lines("${folder}/log.txt")
# Each pattern matched by a line of text after the line the one before it
# matched.
function(check_in_order text)
  set(at 0)
  foreach(stage IN LISTS ARGN)
    string(SUBSTRING "${text}" ${at} -1 rest)
    string(REGEX MATCH "${stage}[^\n]*\n" found "${rest}")
    if(NOT found)
      message(FATAL_ERROR "log.txt lacks '${stage}' after its earlier stages:\n${text}")
    endif()
    string(FIND "${rest}" "${found}" offset)
    string(LENGTH "${found}" length)
    math(EXPR at "${at} + ${offset} + ${length}")
  endforeach()
endfunction()

# No text of the list anywhere in text; the first one found fails the run,
# shown in its context.
function(check_absent text)
  foreach(bad IN LISTS ARGN)
    string(FIND "${text}" "${bad}" where)
    if(NOT where EQUAL -1)
      string(SUBSTRING "${text}" ${where} 300 context)
      message(FATAL_ERROR "log.txt has '${bad}': ${context}")
    endif()
  endforeach()
endfunction()

# Exactly one line of text matches the regular expression.
function(check_logged_once text pattern)
  string(REGEX MATCHALL "[^\n]*${pattern}" found "${text}")
  list(LENGTH found count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "log.txt has ${count} lines of '${pattern}', not one:\n${text}")
  endif()
endfunction()

# Every WARN and ERROR line of text is one the sample content cannot avoid:
# the frames with nothing to draw at shutdown.
function(check_only_unavoidable_warnings text)
  string(REGEX MATCHALL "[^\n]* : (WARN|ERROR) : [^\n]*" problems "${text}")
  foreach(line IN LISTS problems)
    if(NOT line MATCHES " : WARN : DebugBlink : Nothing was rendered this frame!!!$"
       # A pass whose program has no code yet names itself once.
       AND NOT line MATCHES " : WARN : D3D11[A-Za-z]* : The [a-z]+ program \"[^\"]+\" has no SPIR-V")
      message(FATAL_ERROR "log.txt has a warning the sample content should not cause: '${line}'")
    endif()
  endforeach()
endfunction()

# -DSTAGES=1: the run went through every stage of the game in order.
if(STAGES)
  file(READ "${folder}/log.txt" log)
  check_in_order("${log}" "Creating [0-9]+ main threads" "GameSystems created" "Splash finished" "Starting play state"
                 "Play state started" "Prepare Shutdown" "Execute Shutdown" "GameSystems destroyed" "Game loop ended")
  # The developer GUI keeps its open windows in the user folder.
  file(READ "${folder}/imgui.ini" ini)
  if(NOT ini MATCHES "\\[Tavik\\]\\[OpenWindows\\]")
    message(FATAL_ERROR "imgui.ini lacks the open windows' section:\n${ini}")
  endif()
endif()
file(GLOB dumps "${folder}/crash_*" "${HOME}/crash_*")
if(dumps)
  message(FATAL_ERROR "a normal run left crash files: ${dumps}")
endif()
