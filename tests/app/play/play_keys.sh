#!/bin/sh
# play_keys.sh <log.txt> <program> [args...]
# Plays the race as a person would, on the X display of with_xvfb.sh: the
# program starts in the background, and keys go to its window through the
# XTEST extension (xdotool) once the log shows each step reached: Enter
# takes the car; once the race has started, Up is held down until the car's
# first gate; then the person leaves as the README says: Escape opens the
# pause menu, "Return to pits" and its "Confirm" go to the hub, whose "Quit"
# and "Confirm" end the game.
# Ends with the program's exit code; 3 when a step is not reached in time.
log=$1
shift
. "$(dirname "$0")/keys.sh"

take_car
wait_for "Event started: event:/race/racestarted" 60
focus
xdotool keydown Up
wait_for "0 crosssed: 1 0" 90
xdotool keyup Up
# A frame written after the start, to set against one before it: the frame
# rate, and so the present the start falls on, depends on the machine.
shots=$(sed -n '/event:\/race\/racestarted/,$p' "$log" | grep -c "Wrote the frame")
if [ "$shots" -eq 0 ]; then
  waited=0
  while [ "$(sed -n '/event:\/race\/racestarted/,$p' "$log" | grep -c "Wrote the frame")" -eq 0 ] &&
    [ "$waited" -lt 240 ] && kill -0 $program 2>/dev/null; do
    sleep 0.5
    waited=$((waited + 1))
  done
fi

return_to_pits
# The hub's first item is "Race"; left wraps to "Quit", whose first is "Confirm".
press Left $scroll
press Return $confirm
focus
xdotool key Return
# The game ends by itself; Ctrl-C only past the limit.
waited=0
while alive && [ "$waited" -lt 120 ]; do
  sleep 0.5
  waited=$((waited + 1))
done
if alive; then
  echo "play_keys.sh: the hub's Quit did not end the game" >&2
  kill -INT $program
  wait $program
  exit 3
fi
wait $program
