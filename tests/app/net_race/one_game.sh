#!/bin/sh
# one_game.sh <folder> <role: server|client> <program> [args...]
# Runs one game on this shell's X display and plays it as a user would,
# through the pointer and the keyboard; each step is checked and pressed
# again where the game missed it (a frame held up on a loaded machine):
# - on <folder>/go: the developer GUI's toggle key and $PORT typed into
#   "Server Port:"; then the server's "Create Server" and "Start", or the
#   client's "Create Client", the hub's race picked with the GUI closed
#   (with a client made nothing loads: the choice says who drives) and,
#   once the server's port is bound, "Connect". Writes <folder>/pressed.
# - on <folder>/launch (server): the hub's first race with the menu's Enter
#   ("Race", "Solo", the first track), the GUI closed so the game has the
#   keys.
# - once this game's race has loaded, Enter takes its car until its race
#   has started (the race waits for both); then the client holds Up,
#   driving its car, until the end (the server too with $DRIVE_SERVER=1).
# - on <folder>/quit: Ctrl-C. Ends with the game's status.
# The network window sits where <folder>'s imgui.ini puts it.
folder=$1
role=$2
shift 2
"$@" >"$folder/stdout.txt" 2>&1 &
game=$!
log="$folder/xdg/Korvo Viraze Zerera/log.txt"

# wait_for <seconds> <test...>: false when the time runs out first.
wait_for() {
  left=$(($1 * 10))
  shift
  until "$@"; do
    kill -0 $game 2>/dev/null || return 1
    [ $left -gt 0 ] || return 1
    sleep 0.1
    left=$((left - 1))
  done
}
logged() { grep -q "$1" "$log" 2>/dev/null; }
say() { echo "one_game.sh: $role: $*" >&2; }
# The server's port, as /proc/net/udp writes it (hex); the client's socket.
udp_bound() { grep -qi ":$(printf '%04X' "$PORT") " /proc/net/udp /proc/net/udp6 2>/dev/null; }
has_socket() { ss -uanp 2>/dev/null | grep -q "pid=$game,"; }
# The GUI reads its input every third frame: each step is held long enough
# for a frame of its own.
click() {
  xdotool mousemove "$1" "$2"
  sleep 0.5
  xdotool mousedown 1
  sleep 0.3
  xdotool mouseup 1
  sleep 1
}
hold() {
  xdotool keydown "$1"
  sleep "${2:-0.2}"
  xdotool keyup "$1"
  sleep 0.4
}
toggle_gui() {
  xdotool key grave
  sleep 1
}
# The hub's first race: "Race", "Solo", the first track, each press after
# the menu's change from the one before.
pick_race() {
  for press in 1 2 3; do
    hold Return 0.3
    sleep 1.5
  done
}

ok=1
if wait_for 60 logged "Play state started" && wait_for 60 test -e "$folder/go"; then
  sleep 1
  # Origin of the window's content: imgui.ini's position, the title bar
  # and the padding; rows 26 pixels apart, text rows 20.
  x=$((WINDOW_X + 8))
  y=$((WINDOW_Y + 20 + 8))
  # No window manager gives the game the keyboard: it is given here.
  eval "$(xdotool getmouselocation --shell)"
  xdotool windowfocus "$WINDOW"
  sleep 0.2
  toggle_gui
  # Until the GUI wants the pointer the game holds it at the window's centre
  # and reads each move as a step from where the GUI's pointer was (at
  # first 0,0): the first move is such a step, onto the window; the GUI
  # then frees the pointer.
  xdotool mousemove $((GAME_WIDTH / 2 + x + 20)) $((GAME_HEIGHT / 2 + y + 57))
  sleep 1
  # The port field, under the title "Create Network Connection": its text
  # wiped and typed anew.
  click $((x + 40)) $((y + 31))
  hold End
  for digit in 1 2 3 4 5 6; do hold BackSpace; done
  for digit in $(echo "$PORT" | sed 's/./& /g'); do hold "$digit"; done
  if [ "$role" = server ]; then
    # "Create Server", then "Start" under "Destroy Network Connection" and
    # the header "Network Server". Until the port is bound, press again
    # where both the created server's "Start" and the first panel's "Create
    # Server" lie.
    click $((x + 20)) $((y + 57))
    click $((x + 12)) $((y + 63))
    for again in 1 2 3; do
      wait_for 5 udp_bound && break
      say "port $PORT not bound yet, pressing again"
      click $((x + 20)) $((y + 57))
    done
  else
    # "Create Client": the client's socket shows it made.
    for again in 1 2 3 4; do
      click $((x + 157)) $((y + 57))
      wait_for 3 has_socket && break
      say "no client yet, pressing again"
    done
    toggle_gui
    pick_race
    toggle_gui
    # The GUI's pointer is still on "Create Client": a step from the centre
    # onto "Connect", under the header "Client", "Disconnected" and the two
    # fields; then the press, once the server listens.
    xdotool mousemove $((GAME_WIDTH / 2 + 12 - 157)) $((GAME_HEIGHT / 2 + 135 - 57))
    sleep 1
    wait_for 60 udp_bound
    # Two sanitized games on a loaded two-core machine take seconds a frame.
    for again in 1 2 3; do
      click $((x + 12)) $((y + 135))
      wait_for 15 logged "client: connected as client" && break
      say "not connected yet, pressing again"
    done
  fi
  touch "$folder/pressed"
  # The server loads the race on its own launch, the client from the
  # server; the client's GUI is closed only then, so the game has its keys.
  if [ "$role" = server ] && wait_for 60 test -e "$folder/launch"; then
    toggle_gui
    pick_race
    wait_for 60 logged "Scene ring created"
  elif [ "$role" = client ] && wait_for 90 logged "Accepting network state"; then
    toggle_gui
  fi
  for again in $(seq 30); do
    logged "event:/race/racestarted" || [ -e "$folder/quit" ] && break
    hold Return 0.3
    sleep 1
  done
  if [ "$role" = client ] || [ "$DRIVE_SERVER" = 1 ]; then
    xdotool keydown Up
    wait_for 90 test -e "$folder/quit"
    xdotool keyup Up
  fi
else
  ok=0
fi
wait_for 90 test -e "$folder/quit"
kill -INT $game 2>/dev/null
wait $game
status=$?
[ $ok -eq 1 ] || { say "did not reach play"; exit 3; }
exit $status
