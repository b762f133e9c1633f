#!/usr/bin/env bash
# Runs the benchmark: builds the library and the benchmark in Release, measures the split of
# generated meshes of 10 MB, 100 MB and 1 GB with 1, 10 and 100 tiles against the plain baseline
# and against plain file copies, then the export with 1, 2, 4 and 8 writer threads against
# copy_file_range, then meshes of other shapes (one tile, interleaved, CR LF, long faces), and
# writes the tables, the data and two plots to docs/benchmarks/.
# Needs about 15 GB free under BENCH_WORK (default /var/tmp/quorvane-bench). With --quick, only
# the suite's 10 MB meshes.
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
if [[ "${1:-}" != --quick ]]; then
  ./build-bench/quorvane_bench threads "$PWD/build-bench/libQuorvane.so" "$work" "$out/threads.dat" | tee "$out/threads.md"
  gnuplot <<GNUPLOT
set terminal pngcairo size 900,600
set output "$out/wall-vs-threads.png"
set termoption noenhanced
set title "processUvTiles: wall time against writer threads (median of the runs)"
set xlabel "writer threads (QUORVANE_THREADS)"
set ylabel "wall time (s)"
set xtics (1, 2, 4, 8)
set yrange [0:*]
set key top right
set grid
plot "< awk '\$1 == 100000000 && \$3 > 0' $out/threads.dat" using 3:5 with linespoints title "100 MB, 10 tiles", \
     "< awk '\$1 == 100000000 && \$3 == 0' $out/threads.dat" using (1):5:(7):(0) with vectors nohead dt 2 title "its floor (copy_file_range)", \
     "< awk '\$1 == 10000000 && \$3 > 0' $out/threads.dat" using 3:5 with linespoints title "10 MB, 100 tiles", \
     "< awk '\$1 == 10000000 && \$3 == 0' $out/threads.dat" using (1):5:(7):(0) with vectors nohead dt 3 title "its floor (copy_file_range)"
GNUPLOT
  ./build-bench/quorvane_bench shapes "$PWD/build-bench/libQuorvane.so" "$work" | tee "$out/shapes.md"
fi
echo "wrote $out/results.md, $out/results.dat, $out/time-vs-size.png, $out/threads.md, $out/wall-vs-threads.png, $out/shapes.md"
