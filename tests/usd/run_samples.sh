#!/bin/bash
# Runs both readers on tests/usd/samples and prints "N passed, N failed".
# Good samples: usda_grammar.py accepts them (also with CRLF line ends) and its
# JSON equals samples/NAME.expected.json; tinyusdz (read_usd.mjs) loads them and
# compare_readers.py finds the same mesh. Bad samples: usda_grammar.py rejects
# each with the expected line and message. tinyusdz's verdict on bad samples is
# printed for information only. scripts/test.sh installs tinyusdz from npm; without it (or
# without node) the test says that it was skipped and why, and exits 77, which CTest lists as
# skipped.
cd "$(dirname "$0")" || exit 2
PY=/usr/bin/python3
if ! command -v node >/dev/null; then
  echo "SKIPPED usd_reader_samples: node is not installed (scripts/test.sh installs nodejs and npm)"
  exit 77
fi
if [ ! -d node_modules/tinyusdz ]; then
  echo "SKIPPED usd_reader_samples: the npm package tinyusdz is not installed in tests/usd" \
    "(run npm ci there, as scripts/test.sh does)"
  exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
passed=0
failed=0
result() { # result NAME COMMAND...: runs COMMAND, counts and reports it
  local name=$1
  shift
  if "$@" >"$tmp/out" 2>"$tmp/err"; then
    passed=$((passed + 1))
    echo "PASS $name"
  else
    failed=$((failed + 1))
    echo "FAIL $name"
    cat "$tmp/out" "$tmp/err" | sed 's/^/    /' | head -20
  fi
}
same_json() { $PY -c 'import json,sys; sys.exit(json.load(open(sys.argv[1])) != json.load(open(sys.argv[2])))' "$1" "$2"; }
crlf_same() { $PY usda_grammar.py "$1" >"$tmp/crlf.json" && same_json "$tmp/crlf.json" "$2"; }
rejects() { # rejects FILE LINE MESSAGE
  if $PY usda_grammar.py "$1" 2>"$tmp/why"; then echo "accepted"; return 1; fi
  cat "$tmp/why"
  grep -qF "$1:$2: $3" "$tmp/why"
}

for name in cube_udim plain_quad pentagon_vertex; do
  f=samples/$name.usda
  result "grammar accepts $f" $PY usda_grammar.py "$f" && cp "$tmp/out" "$tmp/$name.g.json"
  result "grammar JSON of $f matches $name.expected.json" same_json "$tmp/$name.g.json" "samples/$name.expected.json"
  sed 's/$/\r/' "$f" >"$tmp/$name.crlf.usda"
  result "grammar accepts $f with CRLF, same JSON" crlf_same "$tmp/$name.crlf.usda" "$tmp/$name.g.json"
  result "tinyusdz reads $f" node read_usd.mjs "$f" && cp "$tmp/out" "$tmp/$name.t.json"
  result "tinyusdz agrees with grammar on $f" $PY compare_readers.py "$tmp/$name.g.json" "$tmp/$name.t.json"
  sed 's/^/    /' "$tmp/out"
done

# file : line : message the grammar checker must give
while IFS=: read -r file line message; do
  f=samples/$file
  result "grammar rejects $f (line $line: $message)" rejects "$f" "$line" "$message"
  sed 's/^/    /' "$tmp/out"
  if node read_usd.mjs "$f" >/dev/null 2>&1; then echo "    (tinyusdz loads it)"; else echo "    (tinyusdz rejects it)"; fi
done <<'EOF'
bad_identifier.usda:8:prim name 'my-cube' is not an identifier
bad_counts.usda:14:faceVertexCounts sum to 7, faceVertexIndices has 6
bad_overlapping_subsets.usda:41:face 0 is in both 'cube_1001' and 'cube_1002'
bad_partition_gap.usda:23:partition does not cover faces [1]
bad_index_out_of_range.usda:15:faceVertexIndices out of range 0..3
bad_st_index_out_of_range.usda:22:primvars:st:indices out of range 0..1
bad_normals_count.usda:16:faceVarying normals: 5 values, expected 6
bad_unknown_material.usda:42:material:binding target </Materials/cube_1003> is not a Material
bad_missing_comma.usda:13:expected ',', found '('
bad_number.usda:13:unexpected text '1.5e
bad_unknown_keyword.usda:14:unknown keyword or type 'varying'
bad_unbalanced.usda:46:prim type 'Scope' not allowed under Mesh
bad_truncated.usda:101:expected name, found 'end of file'
bad_string_escape.usda:70:unexpected text '"s\\t"
bad_no_meters_per_unit.usda:1:the layer does not say its metersPerUnit
bad_binding_family.usda:42:subset 'cube_1002' binds a material outside the materialBind family
bad_family_type_missing.usda:8:mesh 'cube' does not say the materialBind family's type
bad_family_unrestricted.usda:23:the materialBind family's type is 'unrestricted', not partition or nonOverlapping
EOF

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
