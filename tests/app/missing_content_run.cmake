# Runs the program from a folder that holds no content: it must say that the
# content could not be loaded and end with exit code 1, without a crash dump.
# With -DURL=<launch URL> it is launched by its full path from "/" with that
# URL, so it moves to its own folder, which has no data.bin.
# -DPROGRAM=<Korvo_d11> -DHOME=<scratch folder> [-DURL=<launch URL>]
file(REMOVE_RECURSE "${HOME}")
set(bin "${HOME}/bin")
file(MAKE_DIRECTORY "${bin}")
get_filename_component(name "${PROGRAM}" NAME)
file(CREATE_LINK "${PROGRAM}" "${bin}/${name}" COPY_ON_ERROR)
if(URL)
  set(args "${URL}")
  set(workdir "/")
else()
  set(args nosteam)
  set(workdir "${HOME}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "HOME=${HOME}" "XDG_DATA_HOME=${HOME}/xdg" "${bin}/${name}" ${args}
  WORKING_DIRECTORY "${workdir}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 60)
set(folder "${HOME}/xdg/Korvo Viraze Zerera")
include(${CMAKE_CURRENT_LIST_DIR}/content_fault.cmake)
check_content_fault("${result}" "${output}" "${errors}" "${folder}" "Failed to initialize blob loader"
                    "ERROR : BlobLoader : Cannot read " "ERROR : Global : Failed to initialize blob loader")
file(GLOB dumps "${bin}/crash_*")
if(dumps)
  message(FATAL_ERROR "a missing content folder was taken for a crash: ${dumps}")
endif()
