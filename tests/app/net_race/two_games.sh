#!/bin/sh
# two_games.sh <program> <content folder> <scratch folder> <test folder>
# Two games on 127.0.0.1, each on an X display of its own, both in the hub:
# the client joins the server through its network window, then the server
# starts the race on "ring" from its menu, and the client loads it from the
# server. Both are asked to quit once the client takes the race's states, or
# after a minute and a half. Ends with 0 when both games ended with 0.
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
common="-path $content nosteam -mode Window -width $GAME_WIDTH -height $GAME_HEIGHT"

for role in server client; do
  user="$scratch/$role/xdg/Korvo Viraze Zerera"
  mkdir -p "$user"
  printf '[Window][Network Prototype]\nPos=%d,%d\nSize=500,500\nCollapsed=0\n\n[Tavik][OpenWindows]\nNetwork Prototype\n\n' \
    $WINDOW_X $WINDOW_Y >"$user/imgui.ini"
done
# The built-in controls are the editor's defaults, no player's: the server's
# player takes the menu's Enter from a controls file of the user's.
printf '{"version": 1, "configName": "Keys", "keyboard": {"Menu": [{"action": "ok", "key": "Enter"}]}}\n' \
  >"$scratch/server/xdg/Korvo Viraze Zerera/userControls.json"

# run <role> <options...>: the game of that role, in its own folder.
run() {
  role=$1
  shift
  (cd "$scratch/$role" && HOME="$scratch/$role" XDG_DATA_HOME="$scratch/$role/xdg" \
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
both_connected() { logged client "client: connected as client" && logged server "server: client 0 (127.0.0.1:"; }

# Each game's developer web host on the port the test gave it.
run server -web "$SERVER_WEB" &
run client -web "$CLIENT_WEB" &
touch "$scratch/server/go"
wait_for 90 test -e "$scratch/server/pressed"
touch "$scratch/client/go"
wait_for 60 both_connected && touch "$scratch/server/launch"
wait_for 60 logged client "Accepting network state"
# A few snapshots more before the end.
sleep 3
touch "$scratch/server/quit" "$scratch/client/quit"
wait
for role in server client; do
  status=$(cat "$scratch/$role/status" 2>/dev/null)
  if [ "$status" != 0 ]; then
    echo "two_games.sh: the $role ended with '$status'" >&2
    exit 1
  fi
done
exit 0
