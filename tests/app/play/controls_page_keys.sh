#!/bin/sh
# controls_page_keys.sh <log.txt> <program> [args...]
# Opens the hub's full-screen keyboard controls page as a person would, on
# the X display of with_xvfb.sh: Right to "Controls", Enter, and Enter on
# "Keyboard"; then waits for a frame written while the page shows, and asks
# the game to quit (Ctrl-C). The last "Wrote the frame" line of the log is
# that frame.
# Ends with the program's exit code; 3 when a step is not reached in time.
log=$1
shift
. "$(dirname "$0")/keys.sh"

wait_for "Play state started" 120
# The menus take keys a moment after the scene shows.
sleep 3
# The hub's items: Race, Vehicle, Home, Settings, Controls.
for step in 1 2 3 4; do press Right $scroll; done
press Return $confirm
press Return $confirm
quit_after_a_frame
