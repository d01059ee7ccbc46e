# Runs the race on the sample content headless, offline, for SECONDS, then
# Ctrl-C, and checks that it ended well (normal_run.cmake) and that the race
# scene loaded whole: every readiness line of the loading in order, the
# track's spline found, and no assertion, no error line, no script error, no
# missing file and no warning the sample content could avoid. The local
# driver's car choice is open from the start and a headless run has no device
# to confirm it: the race waits, so there is no countdown (the game-loop race
# tests confirm it with a scripted pad).
# With LOG_CHANNELS naming "CheckpointZone", the track's checkpoints are in
# the log as the scene makes them.
# -DPROGRAM=<Korvo_d11> -DHOME=<scratch folder> -DARGS=<options, '|'> [-DSECONDS=<run time>]
# [-DLOG_CHANNELS=<channels>]
include(${CMAKE_CURRENT_LIST_DIR}/../normal_run.cmake)

file(READ "${folder}/log.txt" log)
check_in_order("${log}" "Assets are ready" "Lua is ready" "Found track spline in ring\\.geo" "Physics is ready"
               "Graphics is ready" "Lua Graphics is ready" "Submission of Lua Graphics is ready" "GPU is ready"
               "Streaming is ready" "Inventory is ready")
string(FIND "${log}" "event:/race/countdown" countdown)
if(NOT countdown EQUAL -1)
  message(FATAL_ERROR "log.txt has the countdown with the car choice open:\n${log}")
endif()
if(NOT log MATCHES "GUI is ready")
  message(FATAL_ERROR "log.txt lacks 'GUI is ready':\n${log}")
endif()
check_absent("${log}" "Assertion failure" " : ERROR : " "Lua error" "missing" "not found" "No track spline")
check_only_unavoidable_warnings("${log}")
if(LOG_CHANNELS MATCHES "CheckpointZone")
  if(NOT log MATCHES "INFO : CheckpointZone : CheckpointZone::Create\\([^,]*,1,0\\)")
    message(FATAL_ERROR "log.txt lacks the checkpoints of ring with CheckpointZone switched on:\n${log}")
  endif()
  check_absent("${log}" "No log channel ")
endif()
