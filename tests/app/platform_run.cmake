# Runs the program with the platform client stand-in beside it, where the
# program looks for the library, and a logged-on Steam user, and checks that
# the run ends well (normal_run.cmake), that it logged in to the platform with
# the Steam ticket, that the inventory synced from the platform before the
# scene's inventory gate opened, that it left its cache file, and that no
# board request failed.
# -DPROGRAM=<Korvo_d11> -DLIBRARY=<libTarvelApi.so> -DHOME=<scratch folder> [-DARGS=...] [-DSECONDS=...]
set(bin "${HOME}_bin")
file(REMOVE_RECURSE "${bin}")
file(MAKE_DIRECTORY "${bin}")
get_filename_component(name "${PROGRAM}" NAME)
file(CREATE_LINK "${PROGRAM}" "${bin}/${name}" COPY_ON_ERROR)
file(COPY "${LIBRARY}" DESTINATION "${bin}")
set(PROGRAM "${bin}/${name}")
set(ENV{TAVIK_STEAM_USER} "76561198000000003 Sample Driver")
include(${CMAKE_CURRENT_LIST_DIR}/normal_run.cmake)

file(READ "${folder}/log.txt" log)
check_in_order("${log}" "Initialized steam, user id 76561198000000003" "Tarvel ready" "Tarvel logged in"
               "Initialized Tarvel, user id user-1" "Inventory downloaded" "Inventory is ready")
foreach(bad "Failed to connect to Tarvel" "Score could not be downloaded")
  string(FIND "${log}" "${bad}" where)
  if(NOT where EQUAL -1)
    message(FATAL_ERROR "log.txt has '${bad}':\n${log}")
  endif()
endforeach()
if(NOT EXISTS "${folder}/inventory.json")
  message(FATAL_ERROR "the synced inventory left no inventory.json in ${folder}:\n${log}")
endif()
