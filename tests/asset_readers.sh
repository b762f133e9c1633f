#!/bin/bash
# The asset tests' glTF and USD files read by readers nobody here wrote: every glTF asset through
# the Khronos validator (no error, no warning), every USD layer through a strict grammar of what
# the library writes (its meshes compared with what tinyobjloader read in the sources) and
# through tinyusdz. scripts/test.sh installs the npm packages; without them (or without node) the
# test says that it was skipped and why, and exits 77, which CTest lists as skipped.
# Usage: asset_readers.sh TESTS_PROGRAM PYTHON
tests=$1
python=$2
here=$(cd "$(dirname "$0")" && pwd)
missing=()
command -v node >/dev/null || missing+=("node (scripts/test.sh installs nodejs and npm)")
[ -d "$here/gltf/node_modules/gltf-validator" ] || missing+=("the npm package gltf-validator in tests/gltf (run npm ci there)")
[ -d "$here/usd/node_modules/tinyusdz" ] || missing+=("the npm package tinyusdz in tests/usd (run npm ci there)")
if [ ${#missing[@]} -gt 0 ]; then
  echo "SKIPPED asset_readers: not installed:"
  printf '  %s\n' "${missing[@]}"
  echo "  (scripts/test.sh installs them all)"
  exit 77
fi
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
if ! QUORVANE_ASSET_EXPORT=$out "$tests" --gtest_filter='Asset.*' >"$out/tests.log" 2>&1; then
  cat "$out/tests.log"
  echo "FAIL: the asset tests themselves"
  exit 1
fi
status=0
shopt -s nullglob
assets=("$out"/*.glb "$out"/*/*.gltf)
layers=("$out"/*.usda)
if [ ${#assets[@]} -eq 0 ] || [ ${#layers[@]} -eq 0 ]; then
  echo "FAIL: the asset tests left no glTF or USD file"
  exit 1
fi
node "$here/gltf/validate.mjs" --images-may-be-missing "${assets[@]}" >"$out/validator.log" 2>&1 || {
  cat "$out/validator.log"
  status=1
}
tail -1 "$out/validator.log"
for layer in "${layers[@]}"; do
  name=$(basename "$layer")
  if ! "$python" "$here/usd/usda_grammar.py" "$layer" >"$out/grammar.json"; then
    echo "FAIL: $name breaks the grammar"
    status=1
    continue
  fi
  "$python" "$here/usd/compare_usd.py" "$out/grammar.json" "$layer.expected.json" || { echo "FAIL: $name"; status=1; }
  if node "$here/usd/read_usd.mjs" "$layer" >"$out/tinyusdz.json" 2>"$out/tinyusdz.log"; then
    "$python" "$here/usd/compare_readers.py" "$out/grammar.json" "$out/tinyusdz.json" >/dev/null || {
      echo "FAIL: tinyusdz reads $name otherwise"
      status=1
    }
  else
    cat "$out/tinyusdz.log"
    echo "FAIL: tinyusdz cannot read $name"
    status=1
  fi
done
echo "USD layers checked: ${#layers[@]}"
exit $status
