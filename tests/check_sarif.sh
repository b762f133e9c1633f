#!/usr/bin/env bash
# check --format sarif: the log passes Microsoft's SARIF validator (the SARIF 2.1.0 schema and
# its rules) with no error, and holds one result for each finding, at its line of the mesh, read
# back by Python's own JSON reader. Skipped (77) where the validator is not installed.
# Usage: check_sarif.sh QUORVANE VALIDATOR PYTHON EXAMPLE_MESH
set -euo pipefail
tool=$1
validator=$2
python=$3
example=$4
if ! command -v node >/dev/null || [ ! -x "$validator" ]; then
  echo "SKIPPED sarif_log: Microsoft's SARIF validator (the npm package @microsoft/sarif-multitool) is not" \
    "installed at $validator, or node is missing (run npm ci in tests/sarif, as scripts/test.sh does)"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The strip (its face on line 27 spans tiles), then a bad face on line 34, in a file whose name
# needs escaping in a URI.
mesh="$work/strip 1.obj"
cp "$example" "$mesh"
printf 'v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0.5 0.5\nvt 1.5 0.5\nf 1/1 2/2 3/3\nf 1/1 2 3\n' >>"$mesh"

status=0
(cd "$work" && "$tool" check "strip 1.obj" --format sarif >log.sarif) || status=$?
[ "$status" -eq 3 ] || { echo "check exited with $status, not 3"; exit 1; }
"$validator" validate "$work/log.sarif" -o "$work/validation.sarif" >"$work/validator.out" 2>&1 ||
  { cat "$work/validator.out"; exit 1; }

"$python" - "$work/log.sarif" "$work/validation.sarif" <<'PYTHON'
import json, sys
log = json.load(open(sys.argv[1], encoding="utf-8"))
validation = json.load(open(sys.argv[2], encoding="utf-8"))
errors = [r for r in validation["runs"][0].get("results", []) if r.get("level", "warning") == "error"]
assert not errors, "the validator found errors: %s" % json.dumps(errors, indent=1)
assert log["version"] == "2.1.0"
found = []
for result in log["runs"][0]["results"]:
    location = result["locations"][0]["physicalLocation"]
    found.append((result["ruleId"], result["level"], location["region"]["startLine"], location["artifactLocation"]["uri"]))
expected = [("spanning-face", "warning", 27, "strip%201.obj"), ("bad-face", "error", 34, "strip%201.obj")]
assert found == expected, "results: %s" % found
print("ok: %d results, no validator errors" % len(found))
PYTHON
