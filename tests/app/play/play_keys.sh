#!/bin/sh
# play_keys.sh <log.txt> <program> [args...]
# Plays the race as a person would, on the X display of with_xvfb.sh: the
# program starts in the background, and keys go to its window through the
# XTEST extension (xdotool) once the log shows each step reached: Enter
# takes the car; once the race has started, Up is held down until the car's
# first gate; then Ctrl-C.
# Ends with the program's exit code; 3 when a step is not reached in time.
log=$1
shift
if [ ! -x /usr/bin/xdotool ]; then
  echo "play_keys.sh: /usr/bin/xdotool is missing (package xdotool)" >&2
  exit 2
fi
"$@" &
program=$!
trap 'kill -INT $program 2>/dev/null' INT TERM

# wait_for <extended regex> <seconds>
wait_for() {
  waited=0
  while ! grep -qE "$1" "$log" 2>/dev/null; do
    if ! kill -0 $program 2>/dev/null || [ "$waited" -ge "$(($2 * 2))" ]; then
      echo "play_keys.sh: '$1' not logged within $2 s" >&2
      kill -INT $program 2>/dev/null
      wait $program
      exit 3
    fi
    sleep 0.5
    waited=$((waited + 1))
  done
}
# The program's window, focused: with no window manager, keys go where the
# input focus is. The window sets no _NET_WM_PID: it is found by its title,
# the display's only one.
focus() {
  window=$(xdotool search --onlyvisible --name '^Korvo' 2>/dev/null | head -n 1)
  [ -n "$window" ] && xdotool windowfocus --sync "$window" 2>/dev/null
}

wait_for "Play state started" 120
# The car choice is open a moment after the scene shows.
sleep 3
focus
xdotool keydown Return
sleep 0.4
xdotool keyup Return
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
sleep 2
kill -INT $program
wait $program
