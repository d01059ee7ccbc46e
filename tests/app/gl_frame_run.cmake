# The run of normal_run.cmake on the GL back end, headless, writing its
# FRAMEth presented frame as a screenshot and ending soon after; the picture
# is judged by its properties (Mesa versions round differently): at least
# MIN_LIT of its pixels not black, and with -DSKY=1 the sky's bluish rows
# above the darker ground, with -DTRACK=1 the grey road below the horizon, and
# with -DHUD=1 the HUD's prompt text in the band its markup puts it in; the
# road's texture shows below that band (with -DTRACK=1): its brightness varies
# well beyond a flat colour's smooth shading; with -DHEADER=1 the developer
# GUI's version line shows at the top.
# FRAME may list several presents (N,M,...): a camera that moves on its own
# (the race's idle shots, chosen at random, fading through black between
# them) is judged by the best of frames taken a shot apart; each frame's
# properties are printed.
# -DPROBE=<frame_probe> -DFRAME=<present number(s)> -DMIN_LIT=<share> plus normal_run.cmake's.
set(gl_frames "${FRAME}")
include(${CMAKE_CURRENT_LIST_DIR}/gl_frames.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/gl_frame_judge.cmake)
# Most runs show a passing frame well before the last one asked for: the
# watcher judges each frame as it is written and ends the run at the first
# that passes, before the game goes on to heavier frames (the hub's first
# builds the sky's caches, seconds on a loaded software rasteriser). The
# verdict below is the same either way.
set(judge_script "${HOME}.judge.sh")
file(WRITE "${judge_script}" "exec \"${CMAKE_COMMAND}\" \"-DPROBE=${PROBE}\" -DMIN_LIT=${MIN_LIT} -DSKY=${SKY} \
-DTRACK=${TRACK} -DHUD=${HUD} -DHEADER=${HEADER} \"-DPICTURE=$1\" -P \"${CMAKE_CURRENT_LIST_DIR}/gl_frame_judge.cmake\"\n")
set(ENV{QUIT_WHEN_JUDGED} "${judge_script}")
include(${CMAKE_CURRENT_LIST_DIR}/normal_run.cmake)

set(folder_shots "${folder}/screenshot.png")
if(frame_count GREATER 1)
  set(folder_shots "")
  foreach(frame IN LISTS frames)
    list(APPEND folder_shots "${folder}/screenshot_${frame}.png")
  endforeach()
endif()
set(failures "")
foreach(picture IN LISTS folder_shots)
  judge("${picture}" why)
  if(why STREQUAL "")
    return()
  endif()
  string(APPEND failures "\n${picture}: ${why}")
endforeach()
message(FATAL_ERROR "no frame passed:${failures}\n${output}")
