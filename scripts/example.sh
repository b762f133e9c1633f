#!/usr/bin/env bash
# Builds the library and the quorvane tool, then splits the example cube, whose six faces lie
# in six UDIM tiles, in a copy under build/example, and lists the files written; then checks the
# example strip, one of whose faces reaches over a tile line, draws its layout, cuts it along the
# tile line and checks the cut mesh; last it writes the cube as one glTF binary with a
# primitive per tile, and validates it when the validator is installed.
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

# One file for engines that do not read UDIM tiles: the cube as a glTF binary, a primitive and a
# material per tile, each tile's coordinates moved into 0 to 1; checked by the Khronos validator
# where tests/gltf has it installed (scripts/test.sh installs it).
./build/quorvane split build/example --format glb --offset --texture '<name>.<UDIM>.png'
if command -v node >/dev/null && [ -d tests/gltf/node_modules/gltf-validator ]; then
  node tests/gltf/validate.mjs --images-may-be-missing build/example/output.glb | tail -2
else
  echo "(the glTF validator is not installed: run scripts/test.sh, or npm ci in tests/gltf)"
fi
