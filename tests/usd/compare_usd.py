#!/usr/bin/python3
"""Compare usda_grammar.py's JSON for one file with what the file must hold.

Usage: /usr/bin/python3 compare_usd.py GRAMMAR.json EXPECTED.json
EXPECTED.json (written by the asset tests from tinyobjloader's reading of the
source) has points, faceVertexCounts, faceVertexIndices, stPerCorner (each
corner's texture coordinate, resolved), subsets (name -> face indices),
textures (material path -> texture file) and metersPerUnit.
Numbers are compared as 32-bit floats; indices and names exactly; the subsets
must be of faces, all in the family "materialBind", which is a partition, and
each bound to the material of its texture (none where it has none). The layer
must name the mesh its defaultPrim, with upAxis Y (the OBJ's coordinates are
not turned) and the expected metersPerUnit. Exit 1 on any difference.
"""
import json
import struct
import sys


def f32(value):
    return struct.unpack("f", struct.pack("f", value))[0]


def same_floats(a, b):
    return len(a) == len(b) and all(f32(x) == f32(y) for x, y in zip(a, b))


def layer_problems(got, want):
    problems = []
    if "/" + got["defaultPrim"] != got["mesh"]:
        problems.append("defaultPrim %r is not the mesh %s" % (got["defaultPrim"], got["mesh"]))
    if got["upAxis"] != "Y":
        problems.append("upAxis %r, not Y" % got["upAxis"])
    if got["metersPerUnit"] != want["metersPerUnit"]:
        problems.append("metersPerUnit %r, not %r" % (got["metersPerUnit"], want["metersPerUnit"]))
    return problems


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
    problems += layer_problems(got, want)
    if got["familyTypes"] != ({"materialBind": "partition"} if want["subsets"] else {}):
        problems.append("the subsets' families are %r, not one materialBind partition" % got["familyTypes"])
    subsets = {s["name"]: s for s in got["subsets"]}
    if sorted(subsets) != sorted(want["subsets"]):
        problems.append("subsets %s, not %s" % (sorted(subsets), sorted(want["subsets"])))
    for name, faces in want["subsets"].items():
        s = subsets.get(name)
        if s is None:
            continue
        if s["indices"] != faces or s["familyName"] != "materialBind" or s["elementType"] != "face":
            problems.append("subset %s differs" % name)
        material = "/Materials/" + name
        if "textures" in want and s["material"] != (material if material in want["textures"] else None):
            problems.append("subset %s is bound to %r" % (name, s["material"]))
    if "textures" in want:
        textures = {m["path"]: m["texture"] for m in got.get("materials") or []}
        if textures != want["textures"]:
            problems.append("materials and textures %s, not %s" % (textures, want["textures"]))
    for p in problems:
        print("%s: %s" % (sys.argv[1], p), file=sys.stderr)
    sys.exit(1 if problems else 0)


main()
