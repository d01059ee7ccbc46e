#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-16 into build/fuzz.
#   bash fuzz/build.sh
#   build/fuzz/manifest_fuzz -close_fd_mask=1 -max_total_time=600 fuzz/corpus/manifest
# New inputs the fuzzer keeps land in the corpus folder; commit the useful ones.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root/fuzz" -B "$root/build/fuzz" -G Ninja -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16
cmake --build "$root/build/fuzz" -j "$(nproc)"
