#!/usr/bin/env bash
# Runs the benchmark: builds the library and the benchmark in Release, measures the split of
# generated meshes of 10 MB, 100 MB and 1 GB with 1, 10 and 100 tiles against the plain baseline
# and against plain file copies, and writes the table, the data and a plot to docs/benchmarks/.
# Needs about 15 GB free under BENCH_WORK (default /var/tmp/quorvane-bench). With --quick, only
# the 10 MB meshes.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh cmake g++ make gnuplot-nox
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUORVANE_BENCH=ON >/dev/null
cmake --build build-bench -j "$(nproc)"

work=${BENCH_WORK:-/var/tmp/quorvane-bench}
out=docs/benchmarks
mkdir -p "$work" "$out"
{
  echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), $(free -g | awk '/Mem:/ {print $2}') GiB memory"
  echo "system: $(uname -sr), file system of the work folder: $(df -T "$work" | awk 'NR==2 {print $2}')"
  echo "compiler: $(g++ --version | head -n 1)"
  echo "date: $(date -u +%Y-%m-%d)"
} > "$out/machine.txt"
./build-bench/quorvane_bench suite "$PWD/build-bench/libQuorvane.so" "$work" "$out/results.dat" "$@" | tee "$out/results.md"

gnuplot <<GNUPLOT
set terminal pngcairo size 900,600
set output "$out/time-vs-size.png"
set title "Split into 10 tiles: wall time against source size (median of the runs)"
set xlabel "source size (MB)"
set ylabel "wall time (s)"
set logscale xy
set key top left
set grid
plot "< awk '\$2 == 10 && \$3 == \"library\"' $out/results.dat" using (\$1/1e6):7 with linespoints title "processUvTiles", \
     "< awk '\$2 == 10 && \$3 == \"baseline\"' $out/results.dat" using (\$1/1e6):7 with linespoints title "baseline (re-read per tile)", \
     "< awk '\$2 == 10 && \$3 == \"floor\"' $out/results.dat" using (\$1/1e6):7 with linespoints title "floor (10 file copies)"
GNUPLOT
echo "wrote $out/results.md, $out/results.dat, $out/time-vs-size.png"
