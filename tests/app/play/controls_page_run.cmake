# A person opens the hub's full-screen keyboard controls page (Controls, then
# Keyboard) on an X display of its own, on the GL back end, with the
# built-in keys (controls_page_keys.sh presses them), and a frame written
# while it shows holds the page: its picture's rows of keys and what they do
# over the whole frame, at the brightness the picture has, and the prompt
# in the strip along the bottom. The menu pages draw over the tonemapped
# frame: through the tone curve and the hub's dimming behind the page
# (the "FullscreenControlsFade" the hub script gives) the page was black.
# -DPROGRAM=<Korvo_d11> -DHOME=<scratch folder> -DARGS=<options> -DPROBE=<frame_probe>
set(ENV{TAVIK_D3D11} gl)
set(ENV{TAVIK_SCREENSHOT} 200,400,800,1200,1600,2000,2600,3200)
set(SECONDS 200)
set(XVFB 1)
set(folder "${HOME}/xdg/Korvo Viraze Zerera")
set(WRAP sh "${CMAKE_CURRENT_LIST_DIR}/controls_page_keys.sh" "${folder}/log.txt")
include(${CMAKE_CURRENT_LIST_DIR}/../normal_run.cmake)

include(${CMAKE_CURRENT_LIST_DIR}/last_frame.cmake)
file(READ "${folder}/log.txt" log)
# The picture's rows (below the version line at the top), a band of them on
# the left, and the prompt's strip.
probe_last_frame("${log}" "the page" facts last tone:0:1:0.08:0.85 0.04:0.48:0.2:0.8 0.25:0.75:0.9:1)
frame_fact("${facts}" "tone 0:1:0.08:0.85" mean)
frame_fact("${facts}" "edges 0.04:0.48:0.2:0.8" rows)
frame_fact("${facts}" "edges 0.25:0.75:0.9:1" prompt)
# The picture is a dark blue page with lighter keys and text (mean 45 or so
# as drawn); the page through the tone curve was black (mean below 5).
if(mean LESS 25 OR rows LESS 0.02 OR prompt LESS 0.01)
  message(FATAL_ERROR "${last} does not show the page: mean brightness ${mean} (at least 25), text edges "
                      "${rows} in its rows (at least 0.02) and ${prompt} in its prompt (at least 0.01)")
endif()
