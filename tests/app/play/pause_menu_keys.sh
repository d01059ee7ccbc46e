#!/bin/sh
# pause_menu_keys.sh <log.txt> <program> [args...]
# Opens the race's pause menu as a person would, on the X display of
# with_xvfb.sh: Enter takes the car, and once the countdown runs Escape
# pauses the race; then waits for a frame written while the menu shows, and
# asks the game to quit (Ctrl-C). The last "Wrote the frame" line of the log
# is that frame.
# Ends with the program's exit code; 3 when a step is not reached in time.
log=$1
shift
. "$(dirname "$0")/keys.sh"

take_car
wait_for "Event started: event:/race/countdown" 60
press Escape $confirm
quit_after_a_frame
