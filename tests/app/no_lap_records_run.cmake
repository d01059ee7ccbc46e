# The race of AI drivers in a user folder without lap records: one INFO line
# says the drivers follow the racing line and where the records were looked
# for; it ends well on Ctrl-C.
# -DPROGRAM=<Korvo_d11> -DHOME=<scratch folder> -DARGS=<options, with -track ring_lap_records>
set(UNTIL_LOGGED "no lap records for ")
set(UNTIL_LOGGED_COUNT 1)
set(SECONDS 90)
include(${CMAKE_CURRENT_LIST_DIR}/normal_run.cmake)
file(READ "${folder}/log.txt" log)
check_in_order("${log}"
               "INFO : Gameplay : no lap records for [^ ]+ in [^\n]*/Korvo Viraze Zerera/replays/: the drivers follow the racing line")
check_absent("${log}" " : ERROR : ")
