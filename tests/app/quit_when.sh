#!/bin/sh
# quit_when.sh files <folder> <count> <program> [args...]
# quit_when.sh logged <file> <pattern> <count> <program> [args...]
# Runs the program and asks it to quit (SIGINT, as Ctrl-C) once the folder
# holds count files, or once the file holds count lines matching the
# extended regular expression; a few seconds later, so the last file is
# written out or the frames after that line run too. The watcher signals
# this shell's pid, which exec makes the program's.
kind=$1
if [ "$kind" = files ]; then
  folder=$2
  count=$3
  shift 3
else
  file=$2
  pattern=$3
  count=$4
  shift 4
fi
reached() {
  if [ "$kind" = files ]; then
    [ "$(ls -A "$folder" | wc -l)" -ge "$count" ]
  else
    [ "$(grep -cE "$pattern" "$file" 2>/dev/null)" -ge "$count" ]
  fi
}
(
  while kill -0 $$ 2>/dev/null; do
    if reached; then
      sleep 3
      kill -INT $$
      exit 0
    fi
    sleep 1
  done
) </dev/null >/dev/null 2>&1 &
exec "$@"
