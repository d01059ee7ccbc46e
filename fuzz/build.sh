#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-16 into build/fuzz, and with "run"
# fuzzes each of them from its corpus. The set-up step installs clang-16.
#   bash fuzz/build.sh              build every target
#   bash fuzz/build.sh run [secs]   build, then fuzz each target secs seconds
#                                   (default 60), as many at once as there
#                                   are cores and memory for
#   bash fuzz/build.sh budget [secs]
#                                   build, then fuzz every target within about
#                                   secs seconds of wall time in all (default
#                                   300): each target gets
#                                   max(10, secs x slots / targets) seconds;
#                                   .ci/run does this
#   bash fuzz/build.sh minimise [target...]
#                                   build, then shrink each named target's
#                                   corpus (every target's by default) to the
#                                   fewest inputs that keep its features
# Adding a target is one tavik_fuzz(<name> <sources>) line in
# fuzz/CMakeLists.txt: its libFuzzer entry and its driver in tests/fuzz/
# (shared with the corpus regression test, tests/fuzz/corpus_test.cpp); its
# corpus lives in fuzz/corpus/<name>/, a dictionary, if it has one, in
# fuzz/<name>.dict. The run takes every listed target, so
# nothing else changes. Targets link the readers' static library (src/core
# without the crash symbol reader and the X11 window), so each takes only
# what its reader uses; the replication and script_api targets take the
# whole game with those two parts, for the gameplay images and the script
# entries of the game's types.
#
# A run reads the committed corpus and writes what it finds into a fresh
# temporary folder, never into fuzz/corpus. A crash, a leak, an input that
# runs longer than 10 seconds or a target that outlives its time by two
# minutes fails the run; the input is kept in build/fuzz/findings/<name>/.
#
# Growing a corpus by hand:
#   mkdir -p build/fuzz/work
#   build/fuzz/manifest_fuzz -close_fd_mask=1 -max_total_time=600 -artifact_prefix=build/fuzz/ \
#       build/fuzz/work fuzz/corpus/manifest
#   build/fuzz/manifest_fuzz -merge=1 fuzz/corpus/manifest build/fuzz/work
#   bash fuzz/build.sh minimise manifest
# The merge keeps only inputs that add coverage; the minimise step then
# refreshes the whole corpus (libFuzzer's set cover merge into an empty
# folder, the old corpus merged over it again for what that run missed) and
# takes the new set only when it loads with no fewer of the features that
# come back on every load.
# Commit what changed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/fuzz"
mode=${1:-build}
seconds=${2:-}
[[ "$mode" == build || "$mode" == run || "$mode" == budget || "$mode" == minimise ]] ||
  { echo "usage: $0 [run [seconds] | budget [seconds] | minimise [target...]]" >&2; exit 2; }
if [[ "$mode" == minimise ]]; then
  shift
  chosen=("$@")
  seconds=60
fi
[[ -n "$seconds" ]] || { [[ "$mode" == budget ]] && seconds=300 || seconds=60; }
[[ "$seconds" =~ ^[1-9][0-9]*$ ]] || { echo "seconds must be a positive number" >&2; exit 2; }

bash "$root/scripts/setup.sh"
source "$root/scripts/build_jobs.sh"
build_jobs fuzz
cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16 \
  -DTAVIK_COMPILE_JOBS="$TAVIK_COMPILE_JOBS" -DTAVIK_LINK_JOBS="$TAVIK_LINK_JOBS"
cmake --build "$build" -j "$TAVIK_COMPILE_JOBS"
[[ "$mode" == build ]] && exit 0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=()
mapfile -t targets < "$build/targets.txt"
((${#targets[@]})) || { echo "fuzz: no targets in $build/targets.txt" >&2; exit 1; }

# Inputs as long as the readers' real ones: a JSON reply or file of a few
# hundred KiB must reach the readers whole.
max_len=262144

if [[ "$mode" == minimise ]]; then
  ((${#chosen[@]})) || chosen=("${targets[@]}")
  # Features and edges of a folder's inputs as the target counts them on
  # loading: "features edges". Inputs count whole, past the run's max_len: a
  # seed over a reader's cap is kept for the cap, which the replay tests reach.
  # Some readers reach a few features on some loads only (pointer-keyed
  # tables, caches warmed by the inputs before): no set of inputs can keep
  # those, so a folder is judged by what repeats, the lowest of three loads.
  coverage() {
    local ft=-1 cov=-1 run f c
    for run in 1 2 3; do
      read -r f c < <("$build/${1}_fuzz" -runs=0 -timeout=10 -close_fd_mask=3 "$2" 2>&1 |
        sed -nE 's/.*INITED cov: ([0-9]+) ft: ([0-9]+).*/\2 \1/p' | tail -1)
      [[ -n "${f:-}" ]] || return 0
      ((ft < 0 || f < ft)) && ft=$f
      ((cov < 0 || c < cov)) && cov=$c
    done
    ((ft > 0)) && echo "$ft $cov"
  }
  # A plain merge of the old corpus into a candidate: the inputs that bring a
  # feature the candidate's load missed come back.
  add_back() {
    "$build/${1}_fuzz" -merge=1 -timeout=10 -close_fd_mask=3 "$2" "$3" >> "$work/$1.merge.log" 2>&1 ||
      { cat "$work/$1.merge.log" >&2; exit 1; }
  }
  for name in "${chosen[@]}"; do
    corpus="$root/fuzz/corpus/$name"
    [[ -x "$build/${name}_fuzz" && -d "$corpus" ]] || { echo "fuzz: no target or corpus '$name'" >&2; exit 2; }
    old_count=$(find "$corpus" -type f | wc -l)
    read -r before_ft before_cov <<<"$(coverage "$name" "$corpus")"
    [[ -n "${before_ft:-}" ]] || { echo "fuzz: $name: no coverage of its corpus" >&2; exit 1; }
    echo "fuzz: $name: $old_count inputs repeat $before_ft features and $before_cov edges"
    kept=
    # The set cover keeps the fewest inputs; the plain merge, which keeps
    # each input that adds a feature in size order, is the fallback where the
    # cover loads with fewer features or edges.
    for merge in -set_cover_merge=1 -merge=1; do
      candidate="$work/$name${merge%%=*}"
      mkdir -p "$candidate"
      "$build/${name}_fuzz" "$merge" -timeout=10 -close_fd_mask=3 "$candidate" "$corpus" \
        > "$work/$name.merge.log" 2>&1 || { cat "$work/$name.merge.log" >&2; exit 1; }
      # A plain merge over the cover takes back what its one run missed.
      [[ "$merge" == -merge=1 ]] || add_back "$name" "$candidate" "$corpus"
      # Up to two more add-back rounds where a load of the candidate still
      # repeats fewer features than the old corpus's loads do.
      for round in 0 1 2; do
        read -r after_ft after_cov <<<"$(coverage "$name" "$candidate")"
        new_count=$(find "$candidate" -type f | wc -l)
        echo "fuzz: $name: ${merge#-} to $new_count inputs: ${after_ft:-no} features, ${after_cov:-no} edges"
        ((new_count < old_count)) || break
        if [[ -n "${after_ft:-}" ]] && ((after_ft >= before_ft && after_cov >= before_cov)); then
          kept=$candidate
          break
        fi
        ((round < 2)) && add_back "$name" "$candidate" "$corpus"
      done
      [[ -n "$kept" ]] && break
    done
    if [[ -n "$kept" ]]; then
      find "$corpus" -type f -delete
      cp "$kept"/* "$corpus"/
      echo "fuzz: $name: $old_count inputs to $new_count ($merge), features $before_ft to $after_ft," \
        "edges $before_cov to $after_cov"
    else
      echo "fuzz: $name: kept its $old_count inputs (features $before_ft, edges $before_cov)"
    fi
  done
  exit 0
fi

# As many targets at once as there are cores and memory for: each still
# fuzzes its full time on a core of its own. libFuzzer stops a target past
# its RSS limit (2 GiB by default).
slots=$(build_cores)
((slots * 2200 > $(build_available_mib))) && slots=$(($(build_available_mib) / 2200))
((slots < 1)) && slots=1
if [[ "$mode" == budget ]]; then
  seconds=$((seconds * slots / ${#targets[@]}))
  ((seconds < 10)) && seconds=10
fi
echo "fuzz: ${#targets[@]} targets, $slots at once, ${seconds}s each"

# One target: its own log; the status says whether it passed.
fuzz_one() {
  local name=$1 findings="$build/findings/$1"
  rm -rf "$findings"
  mkdir -p "$work/$name" "$findings"
  # fuzz/<name>.dict, where there is one, names the format's keys and headers.
  local dict=()
  [[ -f "$root/fuzz/$name.dict" ]] && dict=(-dict="$root/fuzz/$name.dict")
  # The first folder takes new inputs; the committed corpus is only read.
  timeout -k 10 $((seconds + 120)) "$build/${name}_fuzz" -max_total_time="$seconds" -max_len=$max_len -timeout=10 \
    -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$findings/" "${dict[@]}" "$work/$name" "$corpus"
}

declare -A pids
for name in "${targets[@]}"; do
  corpus="$root/fuzz/corpus/$name"
  [[ -d "$corpus" ]] || { echo "fuzz: $name has no corpus folder $corpus" >&2; failed+=("$name"); continue; }
  while (($(jobs -rp | wc -l) >= slots)); do wait -n || true; done
  echo "fuzz: $name for ${seconds}s"
  fuzz_one "$name" > "$work/$name.log" 2>&1 &
  pids[$name]=$!
done
for name in "${targets[@]}"; do
  [[ -n "${pids[$name]:-}" ]] || continue
  status=0
  wait "${pids[$name]}" || status=$?
  echo "fuzz: $name log"
  cat "$work/$name.log"
  if ((status != 0)); then
    echo "fuzz: $name FAILED; inputs in $build/findings/$name" >&2
    failed+=("$name")
  fi
done
((${#failed[@]} == 0)) || { echo "fuzz: failed: ${failed[*]}" >&2; exit 1; }
