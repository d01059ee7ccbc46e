#!/bin/sh
# quit_when.sh files <folder> <count> <program> [args...]
# quit_when.sh logged <file> <pattern> <count> <program> [args...]
# Runs the program and asks it to quit (SIGINT, as Ctrl-C) once the folder
# holds count files, or once the file holds count lines matching the
# extended regular expression; a few seconds later, so the last file is
# written out or the frames after that line run too. The watcher signals
# this shell's pid, which exec makes the program's.
# With QUIT_WHEN_JUDGED naming a script (logged only), each new matching
# line's text after the pattern (a file's path) is handed to it, and the
# program is asked to quit as soon as one passes it (exit status 0).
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
seen=0
passed() {
  [ "$kind" = logged ] && [ -n "$QUIT_WHEN_JUDGED" ] || return 1
  lines=$(grep -cE "$pattern" "$file" 2>/dev/null)
  [ "${lines:-0}" -gt "$seen" ] || return 1
  first=$((seen + 1))
  seen=$lines
  grep -E "$pattern" "$file" | sed -n "${first},${lines}p" | tr -d '\r' | sed -E "s/.*$pattern//" | {
    while IFS= read -r named; do
      sh "$QUIT_WHEN_JUDGED" "$named" && exit 0
    done
    exit 1
  }
}
(
  while kill -0 $$ 2>/dev/null; do
    if passed; then
      kill -INT $$
      exit 0
    fi
    if reached; then
      sleep 3
      kill -INT $$
      exit 0
    fi
    sleep 1
  done
) </dev/null >/dev/null 2>&1 &
exec "$@"
