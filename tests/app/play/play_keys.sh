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

# Whether the program still runs (a program that ended is a zombie until waited for).
alive() {
  state=$(ps -o stat= -p $program 2>/dev/null)
  [ -n "$state" ] && [ "${state#Z}" = "$state" ]
}
# count <fixed text>: lines of the log holding it.
count() { grep -cF "$1" "$log" 2>/dev/null; }
# press <key> <fixed text>: presses the key until the log holds one more
# line of the text (a frame may miss a press while the scene loads).
press() {
  before=$(count "$2")
  tries=0
  while [ "$(count "$2")" -le "$before" ]; do
    if ! alive || [ "$tries" -ge 20 ]; then
      echo "play_keys.sh: $1 did not give '$2'" >&2
      kill -INT $program 2>/dev/null
      wait $program
      exit 3
    fi
    focus
    xdotool keydown "$1"
    sleep 0.3
    xdotool keyup "$1"
    tries=$((tries + 1))
    waited=0
    while [ "$(count "$2")" -le "$before" ] && [ "$waited" -lt 6 ]; do
      sleep 0.5
      waited=$((waited + 1))
    done
  done
}
confirm=event:/ui/menuconfirm
scroll=event:/ui/menuscroll
# The pause page opens on "Get back to racing"; down wraps to "Return to
# pits", whose page opens on "Back".
press Escape $confirm
press Down $scroll
press Return $confirm
press Down $scroll
press Return $confirm
wait_for "Scene pits_garage_01 created" 120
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
