#!/usr/bin/env bash
# The build's job pools against a table of machines: never more jobs than
# cores, never more than the memory holds at each job's peak, at least one.
# Usage: build_jobs_test.sh <scripts/build_jobs.sh>
set -uo pipefail
script=$1
failures=0
# kind cores available-MiB expected-compile expected-link
while read -r kind cores mib compile link; do
  [[ -z "$kind" || "$kind" == \#* ]] && continue
  got=$(bash "$script" "$kind" "$cores" "$mib")
  if [[ "$got" != "$compile $link" ]]; then
    echo "FAIL: $kind on $cores cores with $mib MiB: got '$got', expected '$compile $link'"
    failures=$((failures + 1))
  fi
done <<'TABLE'
# 2 cores, 24 GB: the cores bind.
address 2 24576 2 2
thread 2 24576 2 2
fuzz 2 24576 2 2
# 16 cores, 16 GB: memory binds.
address 16 16384 6 6
release 16 16384 12 9
# 15 cores, 23 GB.
address 15 23552 9 9
fuzz 15 23552 15 15
# 2 GB a core: memory binds.
address 8 16384 6 6
address 4 8192 3 3
# The sanitized tests at once: the cores, or 2.2 GB each.
tests 2 24576 2 2
tests 15 23552 10 10
tests 2 4096 1 1
# Less memory than one job's peak still builds, one job at a time.
address 1 1024 1 1
address 8 0 1 1
TABLE
if bash "$script" nosuchkind 2 4096 >/dev/null 2>&1; then
  echo "FAIL: an unknown build kind was accepted"
  failures=$((failures + 1))
fi
# Sourced, build_jobs exports sizes that fit this machine.
# shellcheck source=/dev/null
source "$script"
build_jobs address >/dev/null
cores=$(nproc)
if ((TAVIK_COMPILE_JOBS < 1 || TAVIK_COMPILE_JOBS > cores || TAVIK_LINK_JOBS > TAVIK_COMPILE_JOBS)); then
  echo "FAIL: this machine got $TAVIK_COMPILE_JOBS compile and $TAVIK_LINK_JOBS link jobs on $cores cores"
  failures=$((failures + 1))
fi
((failures == 0)) && echo "build jobs: every case passed"
exit $((failures > 0))
