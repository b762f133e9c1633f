#!/usr/bin/python3
"""Compare usda_grammar.py's JSON with read_usd.mjs's (tinyusdz) JSON for one file.

Usage: /usr/bin/python3 compare_readers.py GRAMMAR.json TINYUSDZ.json
tinyusdz only gives its render mesh (quads split into two triangles), so the
grammar's faces are split the same way and compared corner by corner: position,
st and (when the file has normals) normal, as 32-bit floats. Faces with 5+
vertices are not compared: tinyusdz 0.9.0-rc10 keeps or drops them
depending on the other faces. Exit 1 on any difference.
"""
import json
import struct
import sys


def f32(values):
    return [struct.unpack("f", struct.pack("f", v))[0] for v in values]


def grammar_corners(g):
    """Per-corner (position, st, normal) of the grammar's faces, quads fan-split."""
    corners, start = [], 0
    for count in g["faceVertexCounts"]:
        face = list(range(start, start + count))
        start += count
        for tri in ([face] if count == 3 else [face[:3], [face[0], face[2], face[3]]]):
            for c in tri:
                v = g["faceVertexIndices"][c]
                corners.append((f32(g["points"][v]), pick(g, "st", c, v), pick(g, "normals", c, v)))
    return corners


def pick(g, key, corner, vertex):
    values = g[key]
    if values is None:
        return None
    i = corner if g[key + "Interpolation"] == "faceVarying" else vertex
    if key == "st" and g["stIndices"] is not None:
        i = g["stIndices"][i]
    return f32(values[i])


def main():
    g = json.load(open(sys.argv[1]))
    t = json.load(open(sys.argv[2]))
    r = t["renderMesh"]
    problems = []
    if g["mesh"] != t["mesh"]:
        problems.append("mesh path %s vs %s" % (g["mesh"], t["mesh"]))
    names = ([s["name"] for s in g["subsets"]], [s["name"] for s in t["subsets"]])
    if names[0] != names[1]:
        problems.append("subset names %s vs %s" % names)
    if any(c > 4 for c in g["faceVertexCounts"]):
        print("%s: geometry not compared (faces with 5+ vertices)" % sys.argv[1])
        compared = 0
    else:
        want = grammar_corners(g)
        got = [(r["points"][i], r["st"][i] if r["st"] else None, r["normals"][i] if r["normals"] else None)
               for i in r["faceVertexIndices"]]
        if any(c != 3 for c in r["faceVertexCounts"]) or len(got) != len(want):
            problems.append("tinyusdz has faces %s, expected %d triangles" % (r["faceVertexCounts"], len(want) // 3))
        for k, (w, h) in enumerate(zip(want, got)):
            for name, a, b in zip(("position", "st", "normal"), w, h):
                if a is not None and a != b:
                    problems.append("corner %d %s: %s vs tinyusdz %s" % (k, name, a, b))
        compared = len(want)
    for p in problems[:20]:
        print("%s: %s" % (sys.argv[1], p), file=sys.stderr)
    if problems:
        sys.exit(1)
    print("%s: same mesh path, %d subset names, %d triangle corners" % (sys.argv[1], len(names[0]), compared))


if __name__ == "__main__":
    main()
