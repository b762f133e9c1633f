#!/usr/bin/env bash
# Builds the library and the quorvane tool, then splits the example cube, whose six faces lie
# in six UDIM tiles, in a copy under build/example, and lists the files written; then checks the
# example strip, one of whose faces reaches over a tile line, draws its layout, cuts it along the
# tile line and checks the cut mesh.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh cmake g++ make nlohmann-json3-dev libcli11-dev pkg-config libcairo2-dev libfontconfig-dev
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

rm -rf build/example
mkdir -p build/example
cp examples/cube/output.obj build/example/
./build/quorvane split build/example
echo
ls -l build/example

echo
./build/quorvane check examples/crossing/output.obj || echo "(exit status $?: a face spans tiles)"
./build/quorvane tiles examples/crossing/output.obj --picture build/example/crossing.png >/dev/null
echo "layout of examples/crossing drawn in build/example/crossing.png"

# The cut: the face over the tile line divided along it; the cut mesh then checks clean.
cp examples/crossing/output.obj build/example/crossing.obj
./build/quorvane cut build/example/crossing.obj
./build/quorvane check build/example/crossing.cut.obj
./build/quorvane tiles build/example/crossing.cut.obj --picture build/example/crossing.cut.png >/dev/null
echo "layout of the cut strip drawn in build/example/crossing.cut.png"
