# Packs the sample content with a game script broken and runs the program
# on it: it must say the script is invalid and end with exit code 1, without
# a crash dump. By default game.lua does not compile; with -DVEHICLES_NIL=1
# the vehicle scripts give up with "return nil", which the log must name.
# -DPROGRAM=<Korvo_d11> -DTOOL=<contentpack> -DSTAGE=<the build's staged content sources> -DHOME=<scratch folder>
file(REMOVE_RECURSE "${HOME}")
file(MAKE_DIRECTORY "${HOME}")
file(COPY "${STAGE}/" DESTINATION "${HOME}/stage")
if(VEHICLES_NIL)
  file(WRITE "${HOME}/stage/packs/game/vehicles.lua" "return nil\n")
  set(expected "ERROR : Lua : Lua: Script vehicles.lua returned nil")
else()
  file(WRITE "${HOME}/stage/packs/game/game.lua" "return (\n")
  set(expected "ERROR : Lua : Lua: [string \"game.lua\"]:2:")
endif()
execute_process(COMMAND "${TOOL}" --source "${HOME}/stage" --out "${HOME}/content"
                RESULT_VARIABLE packed OUTPUT_QUIET ERROR_VARIABLE pack_errors TIMEOUT 120)
if(NOT packed EQUAL 0)
  message(FATAL_ERROR "the content did not pack: ${pack_errors}")
endif()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "HOME=${HOME}" "XDG_DATA_HOME=${HOME}/xdg"
          "${PROGRAM}" -path "${HOME}/content/" nosteam
  WORKING_DIRECTORY "${HOME}"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 90)
include(${CMAKE_CURRENT_LIST_DIR}/content_fault.cmake)
check_content_fault("${result}" "${output}" "${errors}" "${HOME}/xdg/Korvo Viraze Zerera" "Invalid lua code"
                    "${expected}" "ERROR : Global : Invalid lua code")
file(READ "${HOME}/xdg/Korvo Viraze Zerera/log.txt" log)
string(FIND "${log}" "Assertion failure" asserted)
if(NOT asserted EQUAL -1)
  message(FATAL_ERROR "the broken script was reported through assertions:\n${log}")
endif()
