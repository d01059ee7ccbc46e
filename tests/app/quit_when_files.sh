#!/bin/sh
# quit_when_files.sh <folder> <count> <program> [args...]
# Runs the program and asks it to quit (SIGINT, as Ctrl-C) once the folder
# holds count files, two seconds later so the last one is written out. The
# watcher signals this shell's pid, which exec makes the program's.
folder=$1
count=$2
shift 2
(
  while kill -0 $$ 2>/dev/null; do
    if [ "$(ls -A "$folder" | wc -l)" -ge "$count" ]; then
      sleep 2
      kill -INT $$
      exit 0
    fi
    sleep 1
  done
) </dev/null >/dev/null 2>&1 &
exec "$@"
