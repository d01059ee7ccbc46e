#!/usr/bin/env bash
# Set-up, release build, and a run of the game program on the sample content
# with the given options, until its window closes or Ctrl-C.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVIK_BUILD_TESTS=OFF -DTAVIK_BUILD_BENCH=OFF
cmake --build "$build" -j "$(nproc)" --target Korvo_d11 sample_data
# The sample content the build packed; options given later take precedence.
exec "$build/app/demo/Korvo_d11" -path "$build/data/" "$@"
