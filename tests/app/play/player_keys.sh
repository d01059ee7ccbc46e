#!/bin/sh
# player_keys.sh <log.txt> <stages file> <program> [args...]
# Plays a race as a person would, at the window size the game takes by
# itself, on the X display of with_xvfb.sh: Enter takes the car; during the
# countdown Escape pauses, Up and Enter open the controls page; Escape twice
# goes back to the race; once the race has started no key is touched for
# ten seconds while the car's speed and place are read from the developer
# web host's "/motion" (port from the -web option), and a frame of the grid
# is kept; then Escape, "Return to pits" and "Confirm" leave for the hub,
# where Enter twice opens Race and Solo. Each stage's last written frame, and
# the car's readings, go to the stages file as "NAME VALUE" lines.
# Ends with the program's exit code; 3 when a step is not reached in time.
log=$1
stages=$2
shift 2
port=$(echo "$@" | sed -n 's/.*-web \([0-9]*\).*/\1/p')
. "$(dirname "$0")/keys.sh"

# The last frame the log says was written: the one a stage is judged by.
last_frame() { grep -o 'screenshot_[0-9]*\.png' "$log" | tail -n 1; }
# The car's speed (km/h) and place (x z) as "/motion" reports them.
motion() {
  python3 -c "
import json, sys, urllib.request
t = json.load(urllib.request.urlopen('http://127.0.0.1:$port/motion', timeout=5))['telemetry']
print('%.3f %.3f %.3f' % (t['kmh'], t['positionGlobal'][0], t['positionGlobal'][2]))"
}

take_car
wait_for "Event started: event:/race/countdown" 90
press Escape $confirm
press Up $scroll
press Return $confirm
a_frame
echo "controls $(last_frame)" >>"$stages"
press Escape event:/ui/menucancel
press Escape event:/ui/menucancel

wait_for "Event started: event:/race/racestarted" 90
sleep 1
echo "rest_start $(motion)" >>"$stages"
sleep 10
echo "rest_end $(motion)" >>"$stages"
# Still on the grid: the first sector screen's number stands ahead.
a_frame
echo "race $(last_frame)" >>"$stages"

return_to_pits
wait_for "created menu item: Cancel" 120
# The hub's rings settle into place over their first seconds.
sleep 4
a_frame
echo "hub $(last_frame)" >>"$stages"
# The hub's first item is "Race", whose first is "Solo": its track panels.
press Return $confirm
press Return $confirm
a_frame
echo "solo $(last_frame)" >>"$stages"
quit_game
