# A track the content lacks, named on the command line: one warning names
# it and the game starts in the hub, with no empty scene and no physics
# error; it ends well on Ctrl-C.
# -DPROGRAM=<Korvo_d11> -DHOME=<scratch folder> -DARGS=<options, with -track nosuch>
set(UNTIL_LOGGED "Scene pits_garage_01 created")
set(UNTIL_LOGGED_COUNT 1)
set(SECONDS 60)
include(${CMAKE_CURRENT_LIST_DIR}/normal_run.cmake)
file(READ "${folder}/log.txt" log)
check_in_order("${log}" "WARN : GameLoop : No track or scene \"nosuch\" in the content: starting in the hub"
               "Scene pits_garage_01 created")
check_absent("${log}" "Scene nosuch created" "invalid pose" " : ERROR : ")
