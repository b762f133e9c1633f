#!/usr/bin/python3
"""Meshes that measure the one-file formats (split --format gltf|glb|usda).

  asset_meshes.py tiles SIDE PATH
      SIDE x SIDE one-triangle tiles: a triangle in each of the tiles (u, v) with u and v from 0
      to SIDE - 1, so that the default part names (<name>_<UDIM>) make a part per tile: 128 gives
      16,384 parts, 512 gives 262,144.
  asset_meshes.py faces SHAPE CORNERS BYTES PATH
      About BYTES of one face that is not convex, of CORNERS corners, again and again over the
      same v lines, with as few bytes a corner as the shape allows (no texture coordinates): the
      costliest faces to ear clip. SHAPE: star (9 points, wound over and over: 2 bytes a
      corner), comb (every other corner a dent), spiral (a thick spiral, clipped from its inner
      end), zigzag (crosses itself).
"""
import math
import sys


def tiles(side, path):
    with open(path, "w") as out:
        for v in range(side):
            for u in range(side):
                x, y = 2.0 * u, 2.0 * v
                out.write(f"v {x} {y} 0\nv {x + 1} {y} 0\nv {x} {y + 1} 0\n")
        for v in range(side):
            for u in range(side):
                out.write(f"vt {u + 0.2} {v + 0.2}\nvt {u + 0.8} {v + 0.2}\nvt {u + 0.2} {v + 0.8}\n")
        out.write("vn 0 0 1\n")
        for k in range(side * side):
            a = 3 * k + 1
            out.write(f"f {a}/{a}/1 {a + 1}/{a + 1}/1 {a + 2}/{a + 2}/1\n")


def face(shape, n):
    """The v lines and the face line of a shape."""
    if shape == "star":
        points = [((1.0 if k % 2 == 0 else 0.4) * math.cos(2 * math.pi * k / 9),
                   (1.0 if k % 2 == 0 else 0.4) * math.sin(2 * math.pi * k / 9)) for k in range(9)]
        corners = [k % 9 + 1 for k in range(n)]
    elif shape == "comb":
        teeth = (n - 3) // 2
        points = []
        for k in range(teeth):
            points += [(2 * k, 0), (2 * k + 1, 5 if k % 2 == 0 else 4)]
        points += [(2 * teeth, 0), (2 * teeth, -1), (0, -1)]
        corners = list(range(len(points), 0, -1))
    elif shape == "spiral":
        arm = [(1 + 0.3 * k, 0.3 * k) for k in range(n // 2)]
        points = [(r * math.cos(a), r * math.sin(a)) for r, a in arm]
        points += [((r + 0.9) * math.cos(a), (r + 0.9) * math.sin(a)) for r, a in reversed(arm)]
        corners = list(range(1, len(points) + 1))
    elif shape == "zigzag":
        points = [(k, (k % 2) * 10 if k % 4 < 2 else -(k % 2) * 10) for k in range(n)]
        corners = list(range(1, n + 1))
    else:
        sys.exit("unknown shape " + shape)
    lines = "".join(f"v {x:.6f} {y:.6f} 0\n" for x, y in points)
    return lines, "f " + " ".join(map(str, corners)) + "\n"


def faces(shape, n, size, path):
    lines, line = face(shape, n)
    with open(path, "w") as out:
        out.write(lines)
        out.write(line * max(1, size // len(line)))


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "tiles":
        tiles(int(sys.argv[2]), sys.argv[3])
    elif len(sys.argv) == 6 and sys.argv[1] == "faces":
        faces(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5])
    else:
        sys.exit(__doc__)
