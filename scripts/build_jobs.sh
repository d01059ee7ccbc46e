#!/usr/bin/env bash
# How many compile and link jobs a build may run at once: no more than there
# are cores, and no more than the available memory holds at each job's
# measured peak, so the out-of-memory killer never ends a compiler.
#
# Sourced by the build scripts, which then call
#   build_jobs <kind>        sets TAVIK_COMPILE_JOBS and TAVIK_LINK_JOBS
# where <kind> is address, thread, release or fuzz ("tests" sizes how many
# sanitized tests run at once, the first of the pair). Run as a program it
# prints the sizes for the given cores and available MiB (the test of the
# arithmetic):
#   bash scripts/build_jobs.sh <kind> <cores> <available MiB>

# Peak resident memory of one job, in MiB, with a margin: measured on the
# largest unit of each build (a test unity batch of 16 under the sanitizers;
# the largest test program's link with mold, 1.5 GiB).
build_job_peaks() {
  case "$1" in
    address) echo "2400 2000" ;;
    thread) echo "1600 2000" ;;
    release) echo "1300 1600" ;;
    fuzz) echo "1200 1200" ;;
    # Not a build: the sanitized tests' processes, of which a game run peaks
    # near 2 GiB resident (one the out-of-memory killer ended, with two test
    # trees at once on 24 GB, held 2,074 MiB).
    tests) echo "2200 2200" ;;
    *) return 1 ;;
  esac
}

# build_job_sizes <kind> <cores> <available MiB>: prints "compile link".
build_job_sizes() {
  local peaks compile_peak link_peak cores=$2 available=$3
  peaks=$(build_job_peaks "$1") || { echo "build_jobs: unknown build kind '$1'" >&2; return 1; }
  read -r compile_peak link_peak <<<"$peaks"
  # What the build's own ninja, cmake and shell need besides the jobs.
  local usable=$((available - 512))
  local compile=$((usable / compile_peak)) link=$((usable / link_peak))
  ((compile > cores)) && compile=$cores
  ((link > compile)) && link=$compile
  ((compile < 1)) && compile=1
  ((link < 1)) && link=1
  echo "$compile $link"
}

# MemAvailable of /proc/meminfo in MiB; the memory left under a cgroup limit
# of this process or of a group above it wins where it is lower (cgroup v2's
# memory.max, or v1's memory controller).
build_available_mib() {
  local available line group dir limit usage left
  local -a limits
  available=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo)
  while IFS= read -r line; do
    case "$line" in
      0::*) group=${line#0::} dir=/sys/fs/cgroup limits=(memory.max memory.current) ;;
      *:memory:*) group=${line#*:memory:} dir=/sys/fs/cgroup/memory limits=(memory.limit_in_bytes memory.usage_in_bytes) ;;
      *) continue ;;
    esac
    while [[ -n "$group" ]]; do
      if [[ -r "$dir$group/${limits[0]}" ]]; then
        limit=$(cat "$dir$group/${limits[0]}")
        # v1 writes "no limit" as a number near 2^63.
        if [[ "$limit" =~ ^[0-9]+$ ]] && ((${#limit} < 19)); then
          usage=$(cat "$dir$group/${limits[1]}" 2>/dev/null || echo 0)
          left=$(((limit - usage) / 1048576))
          ((left < available)) && available=$left
        fi
      fi
      [[ "$group" == / ]] && break
      group=$(dirname "$group")
    done
  done </proc/self/cgroup
  ((available < 0)) && available=0
  echo "$available"
}

# Cores this process may run on (taskset and cgroup CPU sets count).
build_cores() {
  nproc
}

build_jobs() {
  local sizes
  sizes=$(build_job_sizes "$1" "$(build_cores)" "$(build_available_mib)") || return 1
  read -r TAVIK_COMPILE_JOBS TAVIK_LINK_JOBS <<<"$sizes"
  export TAVIK_COMPILE_JOBS TAVIK_LINK_JOBS
  echo "build: $(build_cores) cores, $(build_available_mib) MiB available:" \
    "$TAVIK_COMPILE_JOBS compile and $TAVIK_LINK_JOBS link jobs ($1)"
}

if [[ "${BASH_SOURCE[0]}" == "$0" ]]; then
  set -euo pipefail
  (($# == 3)) || { echo "usage: $0 <kind> <cores> <available MiB>" >&2; exit 2; }
  build_job_sizes "$@"
fi
