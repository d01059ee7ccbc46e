#!/bin/sh
# kill_when_logged.sh <file> <text> <seconds> <program> [args...]
# Runs the program and ends it with SIGKILL, which flushes nothing, as soon as
# the file holds the text; after the given seconds without it, with SIGINT.
# The watcher signals this shell's pid, which exec makes the program's.
file=$1
text=$2
seconds=$3
shift 3
(
  waited=0
  while kill -0 $$ 2>/dev/null; do
    if grep -qF "$text" "$file" 2>/dev/null; then
      kill -KILL $$
      exit 0
    fi
    if [ "$waited" -ge $((seconds * 10)) ]; then
      kill -INT $$
      exit 0
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
) </dev/null >/dev/null 2>&1 &
exec "$@"
