# Starts the program with a user's "imgui.ini" whose table section claims -5
# columns, which crashed ImGui's reader at every start: the section is
# dropped with one warning and the run goes through every stage and ends
# well (normal_run.cmake).
# -DPROGRAM=<Korvo_d11> -DHOME=<scratch folder> -DARGS=<options, '|'>
set(input "${HOME}_input")
file(REMOVE_RECURSE "${input}")
file(MAKE_DIRECTORY "${input}")
# Written as Windows wrote it, line end and all.
string(ASCII 13 cr)
file(WRITE "${input}/imgui.ini" "[Table][0x00000001,-5]${cr}\n")
set(USER_FILES "${input}/imgui.ini")
set(STAGES 1)
include(${CMAKE_CURRENT_LIST_DIR}/normal_run.cmake)

file(READ "${folder}/log.txt" log)
check_logged_once("${log}" "WARN : ImGui : Dropped 1 damaged table sections of [^\n]*imgui\\.ini")
