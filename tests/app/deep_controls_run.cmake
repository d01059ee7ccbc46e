# Starts the program with the user's controls file nested 100,000 deep, as a
# damaged file may be, and checks that the file was refused with the controls'
# JSON error and that the run went through every stage on the default
# controls and ended well (normal_run.cmake).
# -DPROGRAM=<Korvo_d11> -DHOME=<scratch folder> -DARGS=<options, '|'> [-DSECONDS=<run time>]
set(input "${HOME}_input")
file(REMOVE_RECURSE "${input}")
string(REPEAT "[" 100000 nesting)
file(WRITE "${input}/userControls.json" "{\"keyboard\": ${nesting}")
set(USER_FILES "${input}/userControls.json")
set(STAGES 1)
include(${CMAKE_CURRENT_LIST_DIR}/normal_run.cmake)

file(READ "${folder}/log.txt" log)
string(FIND "${log}" "JSON error in: ${folder}/userControls.json (offset " refused)
string(FIND "${log}" "Arrays and objects nested too deeply." why)
if(refused EQUAL -1 OR why EQUAL -1)
  message(FATAL_ERROR "log.txt lacks the refusal of the deep userControls.json:\n${log}")
endif()
