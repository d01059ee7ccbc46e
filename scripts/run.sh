#!/usr/bin/env bash
# Set-up, release build, and a run of the game program with the given options,
# in its own folder (<build>/data, beside the packed sample content), so the
# default root path "" finds data.bin and the user-folder fallback stays
# there. The game runs until its window closes or Ctrl-C.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
build="$root/build/release"
# Jobs sized by the cores and the memory, as the test script does.
source "$root/scripts/build_jobs.sh"
build_jobs release
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIK_BUILD_TESTS=OFF -DTAVIK_BUILD_BENCH=OFF \
  -DTAVIK_COMPILE_JOBS="$TAVIK_COMPILE_JOBS" -DTAVIK_LINK_JOBS="$TAVIK_LINK_JOBS"
cmake --build "$build" -j "$TAVIK_COMPILE_JOBS" --target Korvo_d11 sample_data
cd "$build/data"
exec "$build/data/Korvo_d11" "$@"
