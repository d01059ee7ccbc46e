#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-16 into build/fuzz.
#   bash fuzz/build.sh
#   mkdir -p build/fuzz/work
#   build/fuzz/manifest_fuzz -close_fd_mask=1 -max_total_time=600 -artifact_prefix=build/fuzz/ \
#       build/fuzz/work fuzz/corpus/manifest
#   build/fuzz/manifest_fuzz -merge=1 fuzz/corpus/manifest build/fuzz/work
# The merge keeps only inputs that add coverage; commit what it adds. The
# corpus also runs in the ordinary test build (tests/fuzz/corpus_test.cpp).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cmake -S "$root/fuzz" -B "$root/build/fuzz" -G Ninja -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16
cmake --build "$root/build/fuzz" -j "$(nproc)"
