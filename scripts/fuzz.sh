#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer, UndefinedBehaviorSanitizer) and runs each
# for SECONDS seconds (default 20) from the seed corpus and the regressions, in parallel.
# An input that makes a target fail is copied to tests/fuzz/regressions/, where the normal tests
# replay it, and the script fails.
# Usage: scripts/fuzz.sh [SECONDS] [JOBS PER TARGET]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
jobs=${2:-1}

bash scripts/install-packages.sh clang libclang-rt-14-dev
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

root=$PWD
work=${FUZZ_WORK:-$root/build-fuzz/work}
mkdir -p "$work"
# The split target writes its tile files to a temporary folder; memory is the quickest.
export TMPDIR=/dev/shm
status=0
pids=()
targets=(lines split faces tile_meshes cut asset layer_name)
for target in "${targets[@]}"; do
  rm -rf "$work/$target/artifacts"
  mkdir -p "$work/$target/corpus" "$work/$target/artifacts"
  # Run in the target's folder: with several jobs, libFuzzer writes fuzz-N.log files where it runs.
  (cd "$work/$target" && "$root/build-fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=8192 -timeout=10 \
    -rss_limit_mb=2048 -jobs="$jobs" -workers="$jobs" -print_final_stats=1 -artifact_prefix="artifacts/" \
    corpus "$root/tests/fuzz/corpus" "$root/tests/fuzz/regressions" >log 2>&1) &
  pids+=($!)
done
for i in "${!pids[@]}"; do wait "${pids[$i]}" || status=1; done

faulty=0
for target in "${targets[@]}"; do
  # With several jobs each writes its own fuzz-N.log, and the main log only says where they are.
  logs=("$work/$target"/fuzz-*.log)
  [ -e "${logs[0]}" ] || logs=("$work/$target/log")
  runs=$(grep -ho 'stat::number_of_executed_units: *[0-9]*' "${logs[@]}" | awk '{ sum += $2 } END { printf "%d", sum }')
  echo "fuzz_$target: $runs runs in ${seconds}s"
  for artifact in "$work/$target/artifacts"/*; do
    [ -e "$artifact" ] || continue
    cp "$artifact" "tests/fuzz/regressions/${target}-$(basename "$artifact")"
    echo "  found a fault: tests/fuzz/regressions/${target}-$(basename "$artifact")"
    status=1
  done
  [ -z "$(ls -A "$work/$target/artifacts")" ] || faulty=$((faulty + 1))
done
echo "fuzz: $((${#targets[@]} - faulty)) passed, $faulty failed"
exit "$status"
