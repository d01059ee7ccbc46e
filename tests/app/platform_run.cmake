# Runs the program with the platform client stand-in beside it, where the
# program looks for the library, and checks that the run ends well
# (normal_run.cmake), that the inventory synced from the platform before the
# scene's inventory gate opened, and that it left its cache file.
# -DPROGRAM=<Korvo_d11> -DLIBRARY=<libTarvelApi.so> -DHOME=<scratch folder> [-DARGS=...] [-DSECONDS=...]
set(bin "${HOME}_bin")
file(REMOVE_RECURSE "${bin}")
file(MAKE_DIRECTORY "${bin}")
get_filename_component(name "${PROGRAM}" NAME)
file(CREATE_LINK "${PROGRAM}" "${bin}/${name}" COPY_ON_ERROR)
file(COPY "${LIBRARY}" DESTINATION "${bin}")
set(PROGRAM "${bin}/${name}")
include(${CMAKE_CURRENT_LIST_DIR}/normal_run.cmake)

file(READ "${folder}/log.txt" log)
check_in_order("${log}" "Inventory downloaded" "Inventory is ready")
if(NOT EXISTS "${folder}/inventory.json")
  message(FATAL_ERROR "the synced inventory left no inventory.json in ${folder}:\n${log}")
endif()
