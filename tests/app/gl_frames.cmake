# Included by the runs on the GL back end that write presents as
# screenshots: the back end, the presents in gl_frames (N or N,M,...) as
# `frames` and `frame_count`, and the watcher's pattern and count that end
# the run once all are written.
set(ENV{TAVIK_D3D11} gl)
# llvmpipe starts a rasteriser thread per core and every draw waits for all
# of them: on a loaded machine one descheduled thread holds the frame. Two
# draw these small frames as fast.
if(NOT DEFINED ENV{LP_NUM_THREADS})
  set(ENV{LP_NUM_THREADS} 2)
endif()
set(ENV{TAVIK_SCREENSHOT} ${gl_frames})
string(REPLACE "," ";" frames "${gl_frames}")
list(LENGTH frames frame_count)
set(UNTIL_LOGGED "Wrote the frame to ")
set(UNTIL_LOGGED_COUNT ${frame_count})
