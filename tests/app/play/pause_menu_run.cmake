# A person takes the car on "ring" and pauses the race with Escape on an X
# display of its own, on the GL back end (pause_menu_keys.sh presses the
# keys), and a frame written while the menu shows holds its entries: text
# down the middle of the frame, the chosen one ("GET BACK TO RACING", the
# lowest) bright. The entries are drawn over the tonemapped frame, in the
# interface's pass: drawn in the scene's passes, which the interface's
# models take no part in, the menu showed nothing.
# -DPROGRAM=<Korvo_d11> -DHOME=<scratch folder> -DARGS=<options> -DPROBE=<frame_probe>
set(ENV{TAVIK_D3D11} gl)
set(ENV{TAVIK_SCREENSHOT} 300,400,500,600,800,1000,1300,1600)
set(SECONDS 200)
set(XVFB 1)
set(folder "${HOME}/xdg/Korvo Viraze Zerera")
set(WRAP sh "${CMAKE_CURRENT_LIST_DIR}/pause_menu_keys.sh" "${folder}/log.txt")
include(${CMAKE_CURRENT_LIST_DIR}/../normal_run.cmake)

include(${CMAKE_CURRENT_LIST_DIR}/last_frame.cmake)
log_after("event:/ui/menuconfirm" "the pause menu did not open" after)
# The column of entries, and the chosen entry's row.
probe_last_frame("${after}" "the menu" facts last 0.28:0.68:0.27:0.70 0.28:0.68:0.62:0.70)
frame_fact("${facts}" "edges 0.28:0.68:0.27:0.70" column)
frame_fact("${facts}" "edges 0.28:0.68:0.62:0.70" chosen)
# As drawn, about 0.07 and 0.18; the paused scene behind them, dimmed, has none.
if(column LESS 0.01 OR chosen LESS 0.03)
  message(FATAL_ERROR "${last} does not show the pause menu: text edges ${column} in its column (at least 0.01) "
                      "and ${chosen} in the chosen entry's row (at least 0.03)")
endif()
