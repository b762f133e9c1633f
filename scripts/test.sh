#!/usr/bin/env bash
# Installs what the tests need, builds, and runs every test: once optimised, once under
# AddressSanitizer and UndefinedBehaviorSanitizer. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-packages.sh cmake g++ make libgtest-dev libgmock-dev libtinyobjloader-dev \
  locales python3 binutils

# A locale with a decimal comma, for the test that numbers ignore the host's locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi

jobs=$(nproc)
for preset in tests sanitize; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
