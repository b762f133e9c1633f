#!/usr/bin/env bash
# The full-size stress run: many tiles, one line of 1 GB, a source beyond 4 GiB. Each is split by
# the quorvane tool and every tile file is checked; peak memory and time are reported.
# Needs about 12 GB free under STRESS_WORK (default /var/tmp/quorvane-stress).
# Usage: scripts/stress.sh [TILES (default 10000)]
set -euo pipefail
cd "$(dirname "$0")/.."
tiles=${1:-10000}

bash scripts/install-packages.sh cmake g++ make python3 time util-linux
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)"
tool=$PWD/build/quorvane
work=${STRESS_WORK:-/var/tmp/quorvane-stress}
rm -rf "$work"
mkdir -p "$work"

# Runs the tool with few descriptors allowed and reports its time and peak memory.
split() {
  local folder=$1
  shift
  /usr/bin/time -f "  %e s wall, %U s user, %S s system, peak %M KiB" prlimit --nofile=80 "$tool" split "$folder" "$@" >/dev/null
}

echo "== $tiles tiles, one coordinate each (and 1000 for comparison)"
for count in 1000 "$tiles"; do
  folder=$work/tiles-$count
  mkdir -p "$folder"
  python3 - "$folder/output.obj" "$count" <<'PY'
import sys
path, count = sys.argv[1], int(sys.argv[2])
with open(path, "w") as out:
    out.write("o many\n")
    for i in range(count):
        out.write(f"vt {i % 100}.5 {i // 100}.25\n")
    out.write("f 1/1 2/2 3/3\n")
PY
  split "$folder" --names uv
  python3 - "$folder" "$count" <<'PY'
import os, sys
folder, count = sys.argv[1], int(sys.argv[2])
zero = "vt 0.000000 0.000000\n"
for i in range(count):
    u, v = i % 100, i // 100
    with open(os.path.join(folder, f"tile_u{u}_v{v}.obj")) as f:
        text = f.read()
    expected = "o many\n" + zero * i + f"vt {u}.500000 {v}.250000\n" + zero * (count - i - 1) + "f 1/1 2/2 3/3\n"
    assert text == expected, f"tile_u{u}_v{v}.obj differs"
files = [n for n in os.listdir(folder) if n != "output.obj"]
assert len(files) == count, f"{len(files)} files for {count} tiles"
print(f"  {count} tile files checked, {sum(os.path.getsize(os.path.join(folder, n)) for n in files) / 1e9:.2f} GB written")
PY
  rm -rf "$folder"
done

echo "== one line of 1 GB between two coordinates"
folder=$work/long-line
mkdir -p "$folder"
python3 - "$folder/output.obj" <<'PY'
import sys
with open(sys.argv[1], "wb") as out:
    out.write(b"vt 0.5 0.5\n#")
    chunk = b"x" * (1 << 20)
    for _ in range(1024):
        out.write(chunk)
    out.write(b"\nvt 1.5 0.5\n")
PY
split "$folder"
python3 - "$folder" <<'PY'
import os, sys
folder = sys.argv[1]
def check(name, first, last):
    with open(os.path.join(folder, name), "rb") as f:
        assert f.read(len(first) + 1) == first + b"#"
        chunk = b"x" * (1 << 20)
        for _ in range(1024):
            assert f.read(1 << 20) == chunk
        assert f.read() == b"\n" + last
    print(f"  {name} checked")
check("tile_1001.obj", b"vt 0.500000 0.500000\n", b"vt 0.000000 0.000000\n")
check("tile_1002.obj", b"vt 0.000000 0.000000\n", b"vt 1.500000 0.500000\n")
PY
rm -rf "$folder"

echo "== a source of 4.5 GiB, sparse, with a coordinate at each end"
folder=$work/large
mkdir -p "$folder"
python3 - "$folder/output.obj" <<'PY'
import sys
size = 9 << 29
with open(sys.argv[1], "wb") as out:
    out.write(b"vt 0.5 0.5\n")
    out.seek(size - 12)
    out.write(b"\nvt 1.5 0.5\n")
PY
split "$folder"
python3 - "$folder" <<'PY'
import os, sys
folder = sys.argv[1]
size = 9 << 29
def check(name, first, last):
    path = os.path.join(folder, name)
    middle = size - 11 - 12
    assert os.path.getsize(path) == len(first) + middle + 1 + len(last), f"{name} has the wrong size"
    zeros = bytes(1 << 22)
    with open(path, "rb") as f:
        assert f.read(len(first)) == first
        left = middle
        while left:
            part = f.read(min(left, len(zeros)))
            assert part == zeros[:len(part)], f"{name}: not zeros"
            left -= len(part)
        assert f.read() == b"\n" + last
    print(f"  {name} checked")
check("tile_1001.obj", b"vt 0.500000 0.500000\n", b"vt 0.000000 0.000000\n")
check("tile_1002.obj", b"vt 0.000000 0.000000\n", b"vt 1.500000 0.500000\n")
PY
rm -rf "$work"
echo "stress run passed"
