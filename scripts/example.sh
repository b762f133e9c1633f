#!/usr/bin/env bash
# Builds the library and the quorvane tool, then splits the example cube, whose six faces lie
# in six UDIM tiles, in a copy under build/example, and lists the files written.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh cmake g++ make
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"

rm -rf build/example
mkdir -p build/example
cp examples/cube/output.obj build/example/
./build/quorvane split build/example
echo
ls -l build/example
