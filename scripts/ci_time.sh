#!/usr/bin/env bash
# CI's run as CI sees it at its smallest: a fresh clone of HEAD, two cores,
# no ccache. Prints each phase's wall time and the slowest tests (and keeps
# the log).
#   bash scripts/ci_time.sh [cores, default "0,1"]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cores=${1:-0,1}
clone=$(mktemp -d)
log="$root/build/ci_time.log"
mkdir -p "$root/build"
git clone -q "$root" "$clone/repo"
echo "ci_time: $clone/repo on cores $cores, log $log"
( cd "$clone/repo" && CI=true CCACHE_DISABLE=1 taskset -c "$cores" bash .ci/run ) > "$log" 2>&1 || status=$?
grep -E '^ci: ' "$log" || true
# The slowest tests of the run, where the budget goes.
echo "ci_time: the 20 slowest tests"
sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) \.+ *[^0-9]* +([0-9.]+) sec$/\2 \1/p' "$log" | sort -rn | head -20
rm -rf "$clone"
exit "${status:-0}"
