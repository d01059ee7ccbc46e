# A person takes the car in a time trial on "ring" that its time limit ends
# five seconds after the start, on an X display of its own, on the GL back
# end (results_keys.sh presses the keys), and a frame written once the
# results' prompt shows holds the results: the winner's line at the top,
# the statistics' column and the prompt to go on; accepting it goes on to
# the hub. The lines are drawn over the tonemapped frame, in the
# interface's pass: drawn in the scene's passes, which the interface's
# models take no part in, the results showed nothing.
# -DPROGRAM=<Korvo_d11> -DHOME=<scratch folder> -DARGS=<options> -DPROBE=<frame_probe>
set(ENV{TAVIK_D3D11} gl)
set(ENV{TAVIK_SCREENSHOT} 640,720,800,880,960,1040,1200,1400)
set(SECONDS 200)
set(XVFB 1)
set(folder "${HOME}/xdg/Korvo Viraze Zerera")
set(WRAP sh "${CMAKE_CURRENT_LIST_DIR}/results_keys.sh" "${folder}/log.txt")
include(${CMAKE_CURRENT_LIST_DIR}/../normal_run.cmake)

include(${CMAKE_CURRENT_LIST_DIR}/last_frame.cmake)
log_after("event:/race/racestarted" "the race did not start" after)
# The frame the keys named: the results with their prompt, before the accept.
string(REGEX MATCH "results_keys\\.sh: the results: [^\n]*" shown "${errors}")
# The winner's line, the statistics' labels on the left, the prompt's row,
# and in that row the accept key's cap between "PRESS" and "TO CONTINUE".
set(boxes 0.25:0.75:0.08:0.16 0.05:0.5:0.45:0.6 0.25:0.55:0.68:0.76 0.352:0.40:0.70:0.77)
probe_last_frame("${shown}" "the results" facts last ${boxes})
# As drawn, about 0.09, 0.04 and 0.08; the race before them about 0, 0.003
# and 0.01 (the HUD's lines); the accept key's cap about 0.14, where the
# empty picture left a gap.
set(least 0.03 0.01 0.03 0.03)
set(names "the winner's line" "the statistics" "the prompt's row" "the accept key's picture")
foreach(i RANGE 3)
  list(GET boxes ${i} box)
  list(GET least ${i} floor)
  list(GET names ${i} name)
  frame_fact("${facts}" "edges ${box}" edges)
  if(edges LESS floor)
    message(FATAL_ERROR "${last} does not show the results: edges ${edges} in ${name} "
                        "(at least ${floor})")
  endif()
endforeach()
