#!/usr/bin/python3
"""Compare usda_grammar.py's JSON for one file with what the file must hold.

Usage: /usr/bin/python3 compare_usd.py GRAMMAR.json EXPECTED.json
EXPECTED.json (written by the asset tests from tinyobjloader's reading of the
source) has points, faceVertexCounts, faceVertexIndices, stPerCorner (each
corner's texture coordinate, resolved), subsets (name -> face indices) and
textures (material path -> texture file).
Numbers are compared as 32-bit floats; indices and names exactly; the subsets
must be of family "udim", of faces, and a partition. Exit 1 on any difference.
"""
import json
import struct
import sys


def f32(value):
    return struct.unpack("f", struct.pack("f", value))[0]


def same_floats(a, b):
    return len(a) == len(b) and all(f32(x) == f32(y) for x, y in zip(a, b))


def main():
    got = json.load(open(sys.argv[1]))
    want = json.load(open(sys.argv[2]))
    problems = []
    if len(got["points"]) != len(want["points"]) or not all(
            same_floats(p, q) for p, q in zip(got["points"], want["points"])):
        problems.append("points differ")
    for key in ("faceVertexCounts", "faceVertexIndices"):
        if got[key] != want[key]:
            problems.append(key + " differ")
    st, indices = got.get("st"), got.get("stIndices")
    if st is None or indices is None:
        problems.append("no indexed st")
    else:
        corners = [st[i] for i in indices]
        bad = [k for k, (p, q) in enumerate(zip(corners, want["stPerCorner"])) if not same_floats(p, q)]
        if len(corners) != len(want["stPerCorner"]) or bad:
            problems.append("st differs at corners %s" % bad[:5])
    if got.get("familyType") != "partition":
        problems.append("the subsets are no partition: %r" % got.get("familyType"))
    subsets = {s["name"]: s for s in got["subsets"]}
    if sorted(subsets) != sorted(want["subsets"]):
        problems.append("subsets %s, not %s" % (sorted(subsets), sorted(want["subsets"])))
    for name, faces in want["subsets"].items():
        s = subsets.get(name)
        if s is None:
            continue
        if s["indices"] != faces or s["familyName"] != "udim" or s["elementType"] != "face":
            problems.append("subset %s differs" % name)
    if "textures" in want:
        textures = {m["path"]: m["texture"] for m in got.get("materials") or []}
        if textures != want["textures"]:
            problems.append("materials and textures %s, not %s" % (textures, want["textures"]))
    for p in problems:
        print("%s: %s" % (sys.argv[1], p), file=sys.stderr)
    sys.exit(1 if problems else 0)


main()
