#!/usr/bin/env bash
# Installs what the tests need, builds every target and runs every suite: natively (optimised,
# then under AddressSanitizer and UndefinedBehaviorSanitizer, then the threaded tests under
# ThreadSanitizer), as 32-bit x86 Linux under qemu-i386, as 64-bit Windows under Wine, and as
# 32-bit Windows, Quorvane.dll itself, under 32-bit Wine; then each fuzz target for a short while.
# Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh cmake g++ make libgtest-dev libgmock-dev googletest libtinyobjloader-dev \
  locales python3 binutils g++-multilib qemu-user clang libclang-rt-14-dev \
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine64 \
  nlohmann-json3-dev libcli11-dev help2man pkg-config libcairo2-dev libfontconfig-dev assimp-testmodels libassimp-dev \
  libtinygltf-dev blender python3-dev python3-pybind11 python3-pytest python3-numpy python3-mypy \
  python3-setuptools python3-pip python3-venv
# From npm, the readers of what the tool writes: Microsoft's SARIF validator, the Khronos glTF
# validator, and tinyusdz.
command -v npm >/dev/null || bash scripts/install-packages.sh nodejs npm
for client in sarif gltf usd; do
  (cd "tests/$client" && npm ci --no-audit --no-fund)
done
# 32-bit Wine, run through a recent qemu-i386; fails, saying why, if it cannot be had.
bash scripts/install-wine32.sh

# A locale with a decimal comma, for the test that numbers ignore the host's locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi

jobs=$(nproc)
for preset in tests sanitize tsan linux-x86 windows-x64 windows-x86-run; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
# (The Windows presets run a test a second time if the first run fails: under many parallel
# starts Wine now and then fails to launch a program at all, with no output.)

echo "== fuzz (20 seconds a target)"
bash scripts/fuzz.sh 20
