#!/bin/sh
# one_game.sh <folder> <role: server|client> <program> [args...]
# Runs one game on this shell's X display and presses its network window's
# buttons as a user would, through the pointer and the keyboard: the
# developer GUI's toggle key, then "Create Server" and "Start", or "Create
# Client" and "Connect". The window sits where <folder>'s imgui.ini puts it.
# Waits for <folder>/go before the presses and for <folder>/quit before
# Ctrl-C; writes <folder>/pressed after them and ends with the game's status.
# The server then waits for <folder>/launch and starts the hub's first race
# with the menu's Enter ("Race", "Solo", the first track), the developer GUI
# closed first so that the game has the keyboard.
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
# The network window's default port, as /proc/net/udp writes it (hex).
server_port=22022
udp_bound() { grep -qi ":$(printf '%04X' $server_port) " /proc/net/udp /proc/net/udp6 2>/dev/null; }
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

ok=1
if wait_for 60 logged "Play state started" && wait_for 60 test -e "$folder/go"; then
  sleep 1
  # Origin of the window's content: imgui.ini's position, the title bar
  # and the padding.
  x=$((WINDOW_X + 8))
  y=$((WINDOW_Y + 20 + 8))
  # No window manager gives the game the keyboard: it is given here.
  eval "$(xdotool getmouselocation --shell)"
  xdotool windowfocus "$WINDOW"
  sleep 0.2
  xdotool key grave
  sleep 1
  # Until the GUI wants the pointer the game holds it at the window's centre
  # and reads each move as a step from there: the first move is such a
  # step, onto the window; the GUI then frees the pointer.
  xdotool mousemove $((GAME_WIDTH / 2 + x + 20)) $((GAME_HEIGHT / 2 + y + 57))
  sleep 1
  # Under the title "Create Network Connection" and the port field.
  if [ "$role" = server ]; then
    click $((x + 20)) $((y + 57))
    # Under "Destroy Network Connection" and the header "Network Server".
    click $((x + 12)) $((y + 63))
    # A press the game missed (a frame held up on a loaded machine) leaves
    # the port unbound and the client's connect unanswered: until the port
    # is bound, press again where both the created server's "Start" and the
    # first panel's "Create Server" lie.
    for again in 1 2 3; do
      wait_for 5 udp_bound && break
      echo "one_game.sh: port $server_port not bound yet, pressing again" >&2
      click $((x + 20)) $((y + 57))
    done
  else
    click $((x + 157)) $((y + 57))
    # Under the header "Client", "Disconnected" and the two fields.
    click $((x + 12)) $((y + 135))
  fi
  touch "$folder/pressed"
  if [ "$role" = server ] && wait_for 60 test -e "$folder/launch"; then
    xdotool key grave
    sleep 1
    for press in 1 2 3; do
      xdotool keydown Return
      sleep 0.3
      xdotool keyup Return
      sleep 1.5
    done
  fi
else
  ok=0
fi
wait_for 90 test -e "$folder/quit"
kill -INT $game 2>/dev/null
wait $game
status=$?
[ $ok -eq 1 ] || { echo "one_game.sh: $role did not reach play" >&2; exit 3; }
exit $status
