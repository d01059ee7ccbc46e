# A capture path that cannot be written, as a player may type it: the run
# says so in one ERROR line naming the path and the system's reason, asserts
# nothing (no frame asks an FMOD system that never started), plays on and
# ends well on Ctrl-C with exit code 0 (normal_run.cmake).
# -DPROGRAM=<Korvo_d11> -DHOME=<scratch folder> -DARGS=<options, '|'>
set(ARGS "${ARGS}|-audiocapture|/nonexistent-folder/x.wav")
set(STAGES 1)
include(${CMAKE_CURRENT_LIST_DIR}/../normal_run.cmake)

file(READ "${folder}/log.txt" log)
check_absent("${log}" "Assertion failure" "FMOD_RESULT")
check_logged_once("${log}" " : ERROR : ")
check_logged_once("${log}" "ERROR : Fmod : Audio capture refused: /nonexistent-folder/x.wav: No such file or directory")
