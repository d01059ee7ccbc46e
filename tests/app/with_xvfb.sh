#!/bin/sh
# with_xvfb.sh <program> [args...]
# Runs the program on an X display of its own: an Xvfb on the first free
# display number, which ends once the program has. The program takes this
# shell's pid (exec), so signals sent to the command reach it alone. The
# screen is 1024x768 unless XVFB_SCREEN gives another WIDTHxHEIGHT (a
# program given no window size fills the screen).
if [ ! -x /usr/bin/Xvfb ]; then
  echo "with_xvfb.sh: /usr/bin/Xvfb is missing (package xvfb)" >&2
  exit 2
fi
number=$(mktemp)
# In a session of its own: a Ctrl-C sent to the command's process group
# (timeout without --foreground) asks the program to quit, and must not take
# its display away while it ends.
setsid /usr/bin/Xvfb -displayfd 3 -screen 0 "${XVFB_SCREEN:-1024x768}x24" -nolisten tcp 3>"$number" </dev/null >/dev/null 2>&1 &
server=$!
waited=0
while [ ! -s "$number" ] && [ "$waited" -lt 100 ] && kill -0 $server 2>/dev/null; do
  sleep 0.1
  waited=$((waited + 1))
done
display=$(tr -d '\n' <"$number")
rm -f "$number"
if [ -z "$display" ]; then
  kill $server 2>/dev/null
  echo "with_xvfb.sh: Xvfb did not start" >&2
  exit 2
fi
export DISPLAY=":$display"
(
  while kill -0 $$ 2>/dev/null; do sleep 0.5; done
  kill $server
) </dev/null >/dev/null 2>&1 &
exec "$@"
