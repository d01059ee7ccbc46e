#!/usr/bin/env bash
# Set-up, sanitizer build and every test. Usage: scripts/test.sh [address|thread]
#   address (default): AddressSanitizer + UndefinedBehaviorSanitizer, all tests
#   thread: ThreadSanitizer, the tests labelled "concurrency", each run
#           twice in one process (--gtest_repeat=2)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-address}
bash "$root/scripts/setup.sh"
build="$root/build/$mode"
source "$root/scripts/build_jobs.sh"
build_jobs "$mode"
source "$root/scripts/ccache_env.sh"
# The benchmarks are built (and run once, briefly) with the address build so
# they keep compiling; their figures come from a release build.
bench=OFF
[[ "$mode" == address ]] && bench=ON
# Unity builds: a clean build (CI's) takes about half the CPU time. -g1 is
# all a crash trace needs (functions and lines).
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTAVIK_SANITIZE="$mode" \
  -DTAVIK_BUILD_BENCH="$bench" -DCMAKE_CXX_FLAGS_DEBUG="-O1" -DTAVIK_DEBUG_INFO=-g1 -DTAVIK_UNITY=ON \
  -DTAVIK_COMPILE_JOBS="$TAVIK_COMPILE_JOBS" -DTAVIK_LINK_JOBS="$TAVIK_LINK_JOBS"
# The thread pass runs only the concurrency tests: build just those.
targets=()
[[ "$mode" == thread ]] && targets=(--target concurrency_tests)
cmake --build "$build" -j "$TAVIK_COMPILE_JOBS" "${targets[@]}"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/tests/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
label=()
[[ "$mode" == thread ]] && label=(-L concurrency)
# As many tests at once as the cores and the available memory hold, as the
# build does: a test tree beside another, or 2 GB a core, runs fewer.
read -r jobs _ <<<"$(build_job_sizes tests "$(build_cores)" "$(build_available_mib)")"
echo "test: $jobs tests at once"
# The thread pass runs each test twice in one process: state that one run
# leaves behind (statics, files, threads) fails the next. The first of the
# two is the plain run.
repeat=()
[[ "$mode" == thread ]] && repeat=(env GTEST_REPEAT=2)
run=("${repeat[@]}" ctest --test-dir "$build" --output-on-failure -j "$jobs" "${label[@]}")
# One test pass at a time on a machine: each sizes itself to the whole
# machine, and two at once (two clones) ran the timed program tests past
# their limits. A second pass waits for the first. flock holds the lock
# itself (-o: no test process inherits it), so it goes when the pass ends,
# however it ends, whatever the tests leave behind.
lock="${TMPDIR:-/tmp}/tavik-tests-$(id -u).lock"
if command -v flock >/dev/null && touch "$lock" 2>/dev/null; then
  flock -n "$lock" true || echo "test: another test pass runs on this machine; waiting for it"
  flock -o "$lock" "${run[@]}"
else
  "${run[@]}"
fi
