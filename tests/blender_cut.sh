#!/bin/bash
# The cut tests' meshes read by Blender's default OBJ importer (tests/blender/check_cut.py).
# scripts/test.sh installs Debian's blender; without it the test is skipped.
# Usage: blender_cut.sh TESTS_PROGRAM
tests=$1
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v blender >/dev/null; then
  echo "skipped: blender is not installed"
  exit 77
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
if ! QUORVANE_CUT_EXPORT=$out "$tests" --gtest_filter='Cut.*' >"$out/tests.log" 2>&1; then
  cat "$out/tests.log"
  echo "FAIL: the cut tests themselves"
  exit 1
fi
blender -b --factory-startup --python "$here/blender/check_cut.py" -- "$out" >"$out/blender.log" 2>&1
status=$?
grep -E '^(FAIL|cut meshes)' "$out/blender.log"
if [ $status -ne 0 ] && ! grep -q '^cut meshes' "$out/blender.log"; then
  tail -20 "$out/blender.log"
fi
exit $status
