#!/usr/bin/env bash
# `pip install` of the module from a copy of the checkout, offline (no index, no build isolation),
# into a virtual environment that sees the system's packages; then the installed module splits and
# checks an example mesh as the tool does. Exits 77 (skipped) where venv or pip is missing.
set -euo pipefail
project=$1 work=$2 python=$3 tool=$4
"$python" -c "import venv, ensurepip" 2>/dev/null || { echo "no venv or ensurepip: skipped"; exit 77; }
rm -rf "$work"
mkdir -p "$work/checkout"
cp -r "$project/CMakeLists.txt" "$project/cmake" "$project/include" "$project/src" "$project/python" "$work/checkout/"
rm -rf "$work/checkout/python/build" "$work/checkout/python/"*.egg-info
"$python" -m venv --system-site-packages "$work/venv"
CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4} \
  "$work/venv/bin/python" -m pip install --quiet --no-build-isolation --no-index "$work/checkout/python"

mesh="$work/mesh"
mkdir -p "$mesh" "$work/tool"
cp "$project/examples/crossing/output.obj" "$mesh/"
"$tool" split "$mesh" --out "$work/tool" >/dev/null
cd "$work"
"$work/venv/bin/python" - "$mesh" "$work/module" "$work/tool" <<'PYTHON'
import filecmp, os, sys
import quorvane
mesh, module, tool = sys.argv[1:]
assert "venv" in quorvane.__file__, quorvane.__file__
plan = quorvane.split(mesh, out=module)
names = sorted(os.listdir(tool))
assert sorted(os.listdir(module)) == names, (os.listdir(module), names)
assert all(filecmp.cmp(os.path.join(module, n), os.path.join(tool, n), shallow=False) for n in names)
assert not quorvane.check(mesh).clean
print("installed", quorvane.__version__, "at", os.path.dirname(quorvane.__file__), "wrote", plan.written)
PYTHON
