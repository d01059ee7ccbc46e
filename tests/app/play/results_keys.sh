#!/bin/sh
# results_keys.sh <log.txt> <program> [args...]
# Races to the results screen as a person would, on the X display of
# with_xvfb.sh: Enter takes the car, and the race's time limit ends it a
# few seconds after the start; once the results' wait is over and their
# prompt shows, waits for a frame written then and asks the game to quit
# (Ctrl-C). The last "Wrote the frame" line of the log is that frame.
# Ends with the program's exit code; 3 when a step is not reached in time.
log=$1
shift
. "$(dirname "$0")/keys.sh"

take_car
wait_for "Event started: event:/race/racestarted" 90
# The five seconds' limit, then the two of the results' wait.
sleep 8
quit_after_a_frame
