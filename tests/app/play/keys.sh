# Sourced by the scripts that play the game with keys, with the program's
# command line as their arguments and $log its log.txt: starts the program
# in the background ($program its pid). Keys go to its window through the
# XTEST extension (xdotool).
if [ ! -x /usr/bin/xdotool ]; then
  echo "$(basename "$0"): /usr/bin/xdotool is missing (package xdotool)" >&2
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
      echo "$(basename "$0"): '$1' not logged within $2 s" >&2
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

# Whether the program still runs (a program that ended is a zombie until waited for).
alive() {
  state=$(ps -o stat= -p $program 2>/dev/null)
  [ -n "$state" ] && [ "${state#Z}" = "$state" ]
}
# count <fixed text>: lines of the log holding it.
count() { grep -cF "$1" "$log" 2>/dev/null; }
# tap <key> [<seconds held>]: presses the key once in the program's window.
tap() {
  focus
  xdotool keydown "$1"
  sleep "${2:-0.3}"
  xdotool keyup "$1"
}
# press <key> <fixed text>: presses the key until the log holds one more
# line of the text (a frame may miss a press while the scene loads).
press() {
  before=$(count "$2")
  tries=0
  while [ "$(count "$2")" -le "$before" ]; do
    if ! alive || [ "$tries" -ge 20 ]; then
      echo "$(basename "$0"): $1 did not give '$2'" >&2
      kill -INT $program 2>/dev/null
      wait $program
      exit 3
    fi
    tap "$1"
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
# Enter takes the car: the car choice is open a moment after the scene shows.
take_car() {
  wait_for "Play state started" 120
  sleep 3
  tap Return 0.4
}
# Leaves the race for the hub as the README says: the pause page opens on
# "Get back to racing", down wraps to "Return to pits", whose page opens on
# "Back"; returns once the hub's scene is made.
return_to_pits() {
  press Escape $confirm
  press Down $scroll
  press Return $confirm
  press Down $scroll
  press Return $confirm
  wait_for "Scene pits_garage_01 created" 120
}
# Returns once what the last key opened shows: from the frame after the
# press, a frame written from a second on. The last "Wrote the frame" line
# of the log is then a frame that shows it.
a_frame() {
  sleep 1
  opened=$(wc -l <"$log")
  waited=0
  while [ "$(sed -n "$((opened + 1)),\$p" "$log" | grep -c "Wrote the frame")" -eq 0 ] && [ "$waited" -lt 240 ] &&
    alive; do
    sleep 0.5
    waited=$((waited + 1))
  done
}
# Asks the game to quit (Ctrl-C) and ends with its exit code.
quit_game() {
  kill -INT $program
  wait $program
  exit $?
}
quit_after_a_frame() {
  a_frame
  quit_game
}
