#!/bin/sh
# two_games.sh <program> <content folder> <scratch folder> <test folder>
# Two games on 127.0.0.1, each on an X display of its own, both in the hub:
# the server made on $GAME_PORT; the client made, its race picked (so it
# drives) and joined through its network window; then the server starts the
# race on "ring" from its menu, the client loads it from the server, both
# take their cars, the race starts and the client drives its car (see
# one_game.sh). Both are asked to quit once the server has seen the client's
# car pass the first gate (or, with $RACE_SECONDS, that long after the
# client's race started), or when a step is not reached in time. Ends with
# 0 when both games ended with 0.
# $CLIENT_FRAME_RATE holds the client's race to that many frames a second,
# as a slow machine's; $DRIVE_SERVER=1 has the server's player drive too.
if ! command -v xdotool >/dev/null; then
  echo "two_games.sh: xdotool is missing (package xdotool)" >&2
  exit 2
fi
program=$1
content=$2
scratch=$3
here=$4
# Where imgui.ini puts the network window, in a window of the game's size.
export WINDOW_X=100 WINDOW_Y=100 GAME_WIDTH=1024 GAME_HEIGHT=768
common="-path $content nosteam -vsync -mode Window -width $GAME_WIDTH -height $GAME_HEIGHT"

for role in server client; do
  user="$scratch/$role/xdg/Korvo Viraze Zerera"
  mkdir -p "$user"
  printf '[Window][Network Prototype]\nPos=%d,%d\nSize=500,500\nCollapsed=0\n\n[Tavik][OpenWindows]\nNetwork Prototype\n\n' \
    $WINDOW_X $WINDOW_Y >"$user/imgui.ini"
done

# run <role> <options...>: the game of that role, in its own folder.
run() {
  role=$1
  shift
  (cd "$scratch/$role" && PORT=$GAME_PORT HOME="$scratch/$role" XDG_DATA_HOME="$scratch/$role/xdg" \
    sh "$here/../with_xvfb.sh" sh "$here/one_game.sh" "$scratch/$role" $role "$program" $common "$@"
  echo $? >"$scratch/$role/status")
}
logged() { grep -q "$2" "$scratch/$1/xdg/Korvo Viraze Zerera/log.txt" 2>/dev/null; }
# Waits up to <seconds> for the test after them.
wait_for() {
  left=$(($1 * 10))
  shift
  until "$@"; do
    [ $left -gt 0 ] || return 1
    sleep 0.1
    left=$((left - 1))
  done
}
# The client's race has run $RACE_SECONDS since it started.
client_raced() {
  logged client "event:/race/racestarted" && sleep "$RACE_SECONDS"
}
# The server knows who drives once the client's announcement has come.
both_connected() { logged client "client: connected as client" && logged server "Client 0 announced 1 player"; }
# The server's player 0 is its own, player 1 the client's.
client_car_moved() { logged server "1 crosssed: 1 0"; }
late() {
  echo "two_games.sh: $1 in time" >&2
  false
}

# Each game's developer web host on the port the test gave it; both press
# at once, the client's "Connect" waits for the server's port.
run server -web "$SERVER_WEB" &
(
  [ -n "$CLIENT_FRAME_RATE" ] && export TAVIK_RACE_FRAME_RATE="$CLIENT_FRAME_RATE"
  run client -web "$CLIENT_WEB"
) &
touch "$scratch/server/go" "$scratch/client/go"
played=0
{ wait_for 150 both_connected || late "the client did not join"; } && touch "$scratch/server/launch" &&
  if [ -n "$RACE_SECONDS" ]; then
    wait_for 120 client_raced || late "the client's race did not start"
  else
    wait_for 90 client_car_moved || late "the server did not see the client's car pass its first gate"
  fi && played=1
touch "$scratch/server/quit" "$scratch/client/quit"
wait
for role in server client; do
  status=$(cat "$scratch/$role/status" 2>/dev/null)
  if [ "$status" != 0 ]; then
    echo "two_games.sh: the $role ended with '$status'" >&2
    exit 1
  fi
done
[ $played -eq 1 ] || exit 1
exit 0
