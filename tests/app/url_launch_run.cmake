# A launch by URL as the desktop entry makes it: the program by its full path
# from "/", with one lanewise:// argument for a race on "ring". It moves to its
# own folder, finds its content there (the archive, as a URL launch reads),
# reaches play and ends well on Ctrl-C (normal_run.cmake).
# -DBY_NAME=1: as the entry's "Exec=Korvo_d11 %u" does, by its bare name
# found on PATH, from the home folder: it finds its folder all the same.
# -DPROGRAM=<Korvo_d11 in its folder> -DHOME=<scratch folder> [-DBY_NAME=1]
set(WORKDIR "/")
if(BY_NAME)
  get_filename_component(program_dir "${PROGRAM}" DIRECTORY)
  get_filename_component(PROGRAM "${PROGRAM}" NAME)
  set(ENV{PATH} "${program_dir}:$ENV{PATH}")
  set(WORKDIR "${HOME}")
endif()
set(ARGS "lanewise://race?track=ring&rules=TimeTrial")
# A URL cannot ask for vsync: the run draws as fast as it can, so it is asked
# to quit once play has started (and run a few seconds more), within 60 s.
set(SECONDS 60)
set(UNTIL_LOGGED "Play state started")
set(UNTIL_LOGGED_COUNT 1)
include(${CMAKE_CURRENT_LIST_DIR}/normal_run.cmake)

file(READ "${folder}/log.txt" log)
check_in_order("${log}" "Assets are ready" "Found track spline in ring\\.geo" "Play state started" "Game loop ended")
# A URL cannot move the developer web host off its default port, which
# another run on this machine may hold: that line alone is no fault here.
string(REGEX REPLACE "[^\n]* : ERROR : Webby : Developer web host not started[^\n]*\n" "" log "${log}")
check_absent("${log}" "Assertion failure" " : ERROR : " "Ignoring command line parameter")
