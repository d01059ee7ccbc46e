# A person plays the README's race at the window size the game takes by
# itself (the screen's, here a small one), on the GL back end, with the
# built-in keys (player_keys.sh presses them): the pause menu's controls
# page shows the keyboard's rows of keys; the car, given no key once the
# race has started, stays where it stands for ten seconds; the sector
# screen's number ahead of the grid reads the right way round; and the race
# left through "Return to pits" comes back to the hub with its menu ring's
# text on screen, and its Race and Solo pages show the track panels. The
# controls page was a green stand-in, the car crept on at 3.5 km/h, the hub
# came back showing the vehicle's hero shots, some of them from inside the
# car, and the panels were blank white.
# -DPROGRAM=<Korvo_d11> -DHOME=<scratch folder> -DARGS=<options> -DPROBE=<frame_probe> -DFREE_PORT=<free_port>
# -DPYTHON=<a python3 with PIL> -DFACE=<the sector screens' face, DejaVuSansCondensed.ttf>
set(ENV{TAVIK_D3D11} gl)
set(ENV{XVFB_SCREEN} 480x270)
set(shots "")
foreach(frame RANGE 20 2560 20)
  list(APPEND shots ${frame})
endforeach()
list(JOIN shots "," shots)
set(ENV{TAVIK_SCREENSHOT} ${shots})
set(SECONDS 280)
set(XVFB 1)
set(folder "${HOME}/xdg/Korvo Viraze Zerera")
set(stages "${HOME}/stages.txt")
set(WRAP sh "${CMAKE_CURRENT_LIST_DIR}/player_keys.sh" "${folder}/log.txt" "${stages}")
include(${CMAKE_CURRENT_LIST_DIR}/../normal_run.cmake)

include(${CMAKE_CURRENT_LIST_DIR}/last_frame.cmake)
file(STRINGS "${stages}" lines)
foreach(line IN LISTS lines)
  string(REGEX MATCH "^([a-z_]+) (.*)$" ignored "${line}")
  set(stage_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}")
endforeach()

# The controls page: the keyboard's picture, its rows of keys down both
# halves of the frame.
probe_frame("${folder}/${stage_controls}" facts 0.04:0.48:0.2:0.8 0.52:0.96:0.2:0.8)
frame_fact("${facts}" "edges 0.04:0.48:0.2:0.8" left)
frame_fact("${facts}" "edges 0.52:0.96:0.2:0.8" right)
if(left LESS 0.02 OR right LESS 0.02)
  message(FATAL_ERROR "${stage_controls} does not show the keys' rows: text edges ${left} and ${right} "
                      "in the two columns (at least 0.02 each)")
endif()

# The car at rest: no speed at either reading, and no more than a few
# centimetres between them.
separate_arguments(start UNIX_COMMAND "${stage_rest_start}")
separate_arguments(end UNIX_COMMAND "${stage_rest_end}")
list(LENGTH end readings)
if(NOT readings EQUAL 3)
  message(FATAL_ERROR "no readings of the car: '${stage_rest_start}', '${stage_rest_end}'")
endif()
list(GET start 1 x0)
list(GET start 2 z0)
list(GET end 0 kmh)
list(GET end 1 x1)
list(GET end 2 z1)
execute_process(COMMAND python3 -c "import math; print(int(math.hypot(${x1} - ${x0}, ${z1} - ${z0}) * 100))"
                OUTPUT_VARIABLE moved OUTPUT_STRIP_TRAILING_WHITESPACE)
if(kmh GREATER 0.5 OR moved GREATER 5)
  message(FATAL_ERROR "the car left alone moved: ${kmh} km/h after ten seconds, ${moved} cm "
                      "(${stage_rest_start} -> ${stage_rest_end})")
endif()

# The grid's frame: the first sector screen's "1" matches the face's "1"
# better than its mirror image does (a mirrored view swaps its flag over).
execute_process(COMMAND "${PYTHON}" "${CMAKE_CURRENT_LIST_DIR}/reads_upright.py" "${folder}/${stage_race}" "${FACE}" 1
                OUTPUT_VARIABLE glyph OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE judged)
if(NOT judged EQUAL 0 OR NOT glyph MATCHES "upright ([-0-9.]+) mirrored ([-0-9.]+)")
  message(FATAL_ERROR "${stage_race} shows no sector number to read (${judged}): '${glyph}'")
endif()
execute_process(COMMAND "${PYTHON}" -c "print(int(${CMAKE_MATCH_1} > 0.4 and ${CMAKE_MATCH_1} > ${CMAKE_MATCH_2} + 0.03))"
                OUTPUT_VARIABLE upright OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT upright EQUAL 1)
  message(FATAL_ERROR "${stage_race}: the sector number does not read the right way round: ${glyph} "
                      "(upright above 0.4 and 0.03 above mirrored)")
endif()

# Back in the hub: the menu ring's items across the middle of the frame.
probe_frame("${folder}/${stage_hub}" facts 0.30:0.90:0.44:0.64)
frame_fact("${facts}" "edges 0.30:0.90:0.44:0.64" ring)
if(ring LESS 0.01)
  message(FATAL_ERROR "${stage_hub} does not show the hub's menu ring: text edges ${ring} (at least 0.01)")
endif()

# Race, then Solo: the track panels over the ring, dark with the track's
# picture and name, where blank white stand-ins showed.
probe_frame("${folder}/${stage_solo}" facts 0.43:0.78:0.38:0.50 tone:0.43:0.78:0.38:0.50)
frame_fact("${facts}" "edges 0.43:0.78:0.38:0.50" panels)
frame_fact("${facts}" "tone 0.43:0.78:0.38:0.50" brightness)
if(panels LESS 0.02 OR NOT brightness LESS 120)
  message(FATAL_ERROR "${stage_solo} does not show the Solo page's track panels: text edges ${panels} "
                      "(at least 0.02), mean brightness ${brightness} (below 120)")
endif()
