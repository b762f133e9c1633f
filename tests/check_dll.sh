#!/bin/sh
# Checks a built Quorvane.dll with objdump: the name in its export directory, exactly the four
# exports with their ordinals, and no imports beyond the system's own DLLs, so that a change
# that renames an export or pulls in a runtime DLL fails.
# Usage: check_dll.sh OBJDUMP DLL [FORMAT]
set -eu
objdump=$1
dll=$2
format=${3:-}
dump=$("$objdump" -p "$dll")
failed=0
checked=0

expect() {
  checked=$((checked + 1))
  if [ "$2" != "$3" ]; then
    printf 'FAILED: %s\n  expected: %s\n  found:    %s\n' "$1" "$3" "$2"
    failed=$((failed + 1))
  fi
}

if [ -n "$format" ]; then
  expect "file format" "$(printf '%s\n' "$dump" | sed -n 's/.*file format //p' | head -n 1)" "$format"
fi
expect "name in the export directory" "$(printf '%s\n' "$dump" | sed -n 's/^Name[[:space:]]*[0-9a-fA-F]* //p')" "Quorvane.dll"
expect "ordinal base" "$(printf '%s\n' "$dump" | sed -n 's/^Ordinal Base[[:space:]]*//p')" "1"
# "[   0] Version" is ordinal base + 0.
exports=$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^[[:space:]]*\[ *\([0-9]*\)\] \(.*\)$/\2 @\1/p' |
  awk '{ sub(/@/, "", $2); printf "%s%s @%d", (NR > 1 ? ", " : ""), $1, $2 + 1 }')
expect "exports" "$exports" "Version @1, cleanLayerName @2, createDatFile @3, processUvTiles @4"
imports=$(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -u | tr '\n' ' ')
expect "imported DLLs" "$imports" "KERNEL32.dll msvcrt.dll "

echo "$((checked - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
