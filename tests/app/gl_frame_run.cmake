# The run of normal_run.cmake on the GL back end, headless, writing its
# FRAMEth presented frame as screenshot.png and ending soon after; the
# picture is judged by its properties (Mesa versions round differently):
# at least MIN_LIT of its pixels not black, and with -DSKY=1 the sky's
# bluish rows above the darker ground.
# -DPROBE=<frame_probe> -DFRAME=<present number> -DMIN_LIT=<share> plus normal_run.cmake's.
set(ENV{TAVIK_D3D11} gl)
set(ENV{TAVIK_SCREENSHOT} ${FRAME})
set(UNTIL_LOGGED "Wrote the frame to ")
set(UNTIL_LOGGED_COUNT 1)
include(${CMAKE_CURRENT_LIST_DIR}/normal_run.cmake)
set(picture "${folder}/screenshot.png")
if(NOT EXISTS "${picture}")
  message(FATAL_ERROR "no ${picture}: the run presented fewer than ${FRAME} frames:\n${output}")
endif()
execute_process(COMMAND "${PROBE}" "${picture}" 0:0.15 0.75:1 RESULT_VARIABLE probed OUTPUT_VARIABLE facts
                ERROR_VARIABLE problem)
if(NOT probed EQUAL 0)
  message(FATAL_ERROR "${picture} is not a readable PNG: ${problem}")
endif()
message(STATUS "${picture}:\n${facts}")
string(REGEX MATCH "lit ([0-9.]+)" ignored "${facts}")
set(lit ${CMAKE_MATCH_1})
if(lit LESS MIN_LIT)
  message(FATAL_ERROR "the frame is nearly black (${lit} of its pixels lit):\n${facts}")
endif()
# Mean red, green and blue of the named rows.
function(row_colour rows prefix)
  string(REGEX MATCH "rows ${rows} ([0-9.]+) ([0-9.]+) ([0-9.]+)" ignored "${facts}")
  set(${prefix}_r ${CMAKE_MATCH_1} PARENT_SCOPE)
  set(${prefix}_g ${CMAKE_MATCH_2} PARENT_SCOPE)
  set(${prefix}_b ${CMAKE_MATCH_3} PARENT_SCOPE)
endfunction()
row_colour("0:0.15" top)
row_colour("0.75:1" bottom)
if(SKY)
  if(NOT (top_b GREATER top_r AND top_b GREATER 60))
    message(FATAL_ERROR "the top rows are not the sky's blue:\n${facts}")
  endif()
  # The track and the HUD below the horizon are not the sky's colour.
  if(NOT bottom_b LESS top_b)
    message(FATAL_ERROR "the bottom rows are as blue as the sky:\n${facts}")
  endif()
endif()
