#!/bin/sh
# windowkill_when_logged.sh <file> <text> <program> [args...]
# Runs the program on $DISPLAY and, as soon as the file holds the text, kills
# its X connection the way xkill or a logout does (xdotool windowkill on its
# window "Korvo"). The watcher works on this shell's pid, which exec makes the
# program's.
file=$1
text=$2
shift 2
(
  while kill -0 $$ 2>/dev/null; do
    if grep -qF "$text" "$file" 2>/dev/null; then
      window=$(xdotool search --name '^Korvo$' | head -n 1)
      [ -n "$window" ] && xdotool windowkill "$window"
      exit 0
    fi
    sleep 0.2
  done
) </dev/null >/dev/null 2>&1 &
exec "$@"
