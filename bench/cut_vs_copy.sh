#!/usr/bin/env bash
# The cut against one copy of its source, in CPU time (docs/BENCHMARKS.md, "The cut against one
# copy"): `quorvane cut` and `cp` of the same mesh run in turn as whole processes, each pinned to
# the same processors, PAIRS pairs; for each the user + system seconds of the finished process
# (GNU time), and the ratio cut / cp pair by pair. Prints every pair and the medians. The source
# stays in the page cache (read once before); the outputs are overwritten run after run.
#
#   bash bench/cut_vs_copy.sh QUORVANE FOLDER [PAIRS] [CPUS]
#
# QUORVANE: the tool (a Release build). FOLDER: where the mesh is, or is made: FOLDER/mesh.obj, the
# benchmark's 1 GB mesh of 10 tiles (`quorvane_bench generate`, built with -DQUORVANE_BENCH=ON;
# QUORVANE_BENCH names it where it is not beside the tool) with every texture coordinate moved
# by +0.0004, so that about 2,000 faces span a tile line. PAIRS: 5 by default. CPUS: for
# taskset, 6,7 by default. Then, where the processor's counters can be read, `perf stat -e
# instructions` of one run of each, a figure that does not move with the machine's load; and with
# CALLGRIND=1, valgrind's count of the cut's instructions (its own code only, not the kernel's).
set -euo pipefail

quorvane=${1:?usage: cut_vs_copy.sh QUORVANE FOLDER [PAIRS] [CPUS]}
folder=${2:?usage: cut_vs_copy.sh QUORVANE FOLDER [PAIRS] [CPUS]}
pairs=${3:-5}
cpus=${4:-6,7}
mesh=$folder/mesh.obj
mkdir -p "$folder"

if [ ! -f "$mesh" ]; then
  generator=${QUORVANE_BENCH:-$(dirname "$quorvane")/quorvane_bench}
  "$generator" generate "$folder/output.obj" 1000000000 10
  awk '/^vt /{printf "vt %.6f %.6f\n", $2+0.0004, $3; next} {print}' "$folder/output.obj" > "$mesh"
  rm "$folder/output.obj"
fi
cat "$mesh" > /dev/null

times=$(mktemp)
trap 'rm -f "$times"' EXIT
# The CPU seconds (user + system) of one pinned run of the command.
cpu() {
  /usr/bin/time -f '%U %S' -o "$times" taskset -c "$cpus" "$@" > /dev/null 2>&1
  awk '{printf "%.2f\n", $1 + $2}' "$times"
}
runCut() { cpu "$quorvane" cut "$mesh" --out "$folder/cut.obj"; }
runCopy() { cpu cp "$mesh" "$folder/copy.obj"; }

runCut > /dev/null
runCopy > /dev/null  # a run of each first, not counted
echo "pair  cut CPU s  cp CPU s  cut / cp"
results=()
for ((i = 1; i <= pairs; ++i)); do
  a=$(runCut)
  b=$(runCopy)
  ratio=$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')
  printf '%4d  %9s  %8s  %8s\n' "$i" "$a" "$b" "$ratio"
  results+=("$a $b $ratio")
done
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
printf 'median  %7s  %8s  %8s\n' \
  "$(printf '%s\n' "${results[@]}" | awk '{print $1}' | median)" \
  "$(printf '%s\n' "${results[@]}" | awk '{print $2}' | median)" \
  "$(printf '%s\n' "${results[@]}" | awk '{print $3}' | median)"

if command -v perf > /dev/null; then
  for command in "$quorvane cut $mesh --out $folder/cut.obj" "cp $mesh $folder/copy.obj"; do
    # shellcheck disable=SC2086
    count=$(taskset -c "$cpus" perf stat -x, -e instructions $command 2>&1 > /dev/null | awk -F, '/instructions/ {print $1}')
    echo "instructions, $command: ${count:-not counted}"
  done
fi
if [ "${CALLGRIND:-0}" = 1 ]; then
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$quorvane" cut "$mesh" --out "$folder/cut.obj" 2>&1 |
    awk '/refs:/ {print "callgrind, the cut'"'"'s own instructions: " $NF}'
fi
rm -f "$folder/cut.obj" "$folder/copy.obj"
