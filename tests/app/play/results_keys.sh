#!/bin/sh
# results_keys.sh <log.txt> <program> [args...]
# Races to the results screen as a person would, on the X display of
# with_xvfb.sh: Enter takes the car, and the race's time limit ends it a
# few seconds after the start; once the results' wait is over and their
# prompt shows, waits for a frame written then and names it on standard
# error ("results_keys.sh: the results: <its log line>"). Then Enter
# accepts, and once the confirmation's half second is over Enter goes on:
# the game leaves for the hub, and is asked to quit (Ctrl-C).
# Ends with the program's exit code; 3 when a step is not reached in time.
log=$1
shift
. "$(dirname "$0")/keys.sh"

take_car
wait_for "Event started: event:/race/racestarted" 90
# The five seconds' limit, then the two of the results' wait.
sleep 8
a_frame
# Later frames show the choice that follows, without the results.
echo "results_keys.sh: the results: $(grep "Wrote the frame" "$log" | tail -n 1)" >&2
tap Return
sleep 1
tap Return
wait_for "Scene pits_garage_01 created" 60
quit_game
