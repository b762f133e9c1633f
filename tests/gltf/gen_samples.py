#!/usr/bin/python3
"""Writes the small glTF assets of samples/ that the tests of validate.mjs run on.

Run with Debian's Python (standard library only):  /usr/bin/python3 gen_samples.py
The output is byte-for-byte the same on every run, so the files can be kept in git and
`gen_samples.py --check` tells whether they are still what this script writes.

  triangle.gltf/.bin/.png   valid: one indexed triangle with NORMAL and TEXCOORD_0, a material
                            whose baseColorTexture is the 1x1 PNG triangle.png
  triangle.glb              the same asset as one GLB (buffer inside, image still beside it)
  broken_max_one_ulp.gltf   POSITION max[0] one float32 ulp above the real maximum (an error)
  probe_*.gltf              one property each, to show what the validator says about it
                            (see README.md): expected codes are checked by samples.test.mjs
"""
import json
import math
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "samples")

FLOAT = 5126
UNSIGNED_SHORT = 5123
ARRAY_BUFFER = 34962
ELEMENT_ARRAY_BUFFER = 34963


def f32(x):
    """x rounded to the nearest float32, as a Python float (exact)."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def next_f32(x, step):
    """The float32 step ulps away from the float32 x (x > 0; step > 0 is up)."""
    bits = struct.unpack("<I", struct.pack("<f", x))[0]
    return struct.unpack("<f", struct.pack("<I", bits + step))[0]


def g9(x):
    """A float32 as C++ prints it with precision max_digits10 (9): it reads back exactly."""
    return float("%.9g" % x)


def g6(x):
    """A float32 as C++ prints it with the stream's default precision (6): it may not read back."""
    return float("%.6g" % x)


# The triangle: x of the third corner is -1/3 as a float32, which needs 9 digits to read back.
THIRD = f32(-1.0 / 3.0)
POSITIONS = [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (THIRD, 1.0, 0.0)]
NORMALS = [(0.0, 0.0, 1.0)] * 3
UVS = [(0.0, 0.0), (1.0, 0.0), (0.0, 1.0)]
INDICES = [0, 1, 2]


def png_1x1():
    """A valid 1x1 RGBA PNG (opaque white), written by hand."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    ihdr = struct.pack(">IIBBBBB", 1, 1, 8, 6, 0, 0, 0)
    raw = b"\x00" + b"\xff\xff\xff\xff"  # filter byte 0, then one RGBA pixel
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def pad4(data, fill=b"\x00"):
    return data + fill * (-len(data) % 4)


def mesh_asset(positions, normals, uvs, indices, bin_uri, image_uri, fmt=g9):
    """(gltf dict, buffer bytes) for one mesh with one primitive, indexed, with a textured
    material. normals may be None. Accessor min/max are written through fmt."""
    blob = b""
    views = []
    accessors = []

    def add(data, target, stride=None):
        nonlocal blob
        blob = pad4(blob)
        view = {"buffer": 0, "byteOffset": len(blob), "byteLength": len(data), "target": target}
        if stride:
            view["byteStride"] = stride
        blob += data
        views.append(view)
        return len(views) - 1

    def add_vec(rows, kind):
        n = len(rows[0])
        data = b"".join(struct.pack("<%df" % n, *r) for r in rows)
        view = add(data, ARRAY_BUFFER)
        cols = list(zip(*rows))
        accessors.append({
            "bufferView": view, "componentType": FLOAT, "count": len(rows), "type": kind,
            "min": [fmt(min(c)) for c in cols], "max": [fmt(max(c)) for c in cols],
        })
        return len(accessors) - 1

    idx_view = add(struct.pack("<%dH" % len(indices), *indices), ELEMENT_ARRAY_BUFFER)
    accessors.append({"bufferView": idx_view, "componentType": UNSIGNED_SHORT,
                      "count": len(indices), "type": "SCALAR"})
    attributes = {"POSITION": add_vec(positions, "VEC3")}
    if normals is not None:
        attributes["NORMAL"] = add_vec(normals, "VEC3")
    attributes["TEXCOORD_0"] = add_vec(uvs, "VEC2")
    blob = pad4(blob)

    buffer = {"byteLength": len(blob)}
    if bin_uri is not None:
        buffer["uri"] = bin_uri
    gltf = {
        "asset": {"version": "2.0", "generator": "quorvane tests/gltf/gen_samples.py"},
        "scene": 0,
        "scenes": [{"nodes": [0]}],
        "nodes": [{"mesh": 0, "name": "triangle"}],
        "meshes": [{"primitives": [{"attributes": attributes, "indices": 0, "material": 0}]}],
        "materials": [{"name": "tile_1001",
                       "pbrMetallicRoughness": {"baseColorTexture": {"index": 0, "texCoord": 0},
                                                "metallicFactor": 0.0}}],
        "textures": [{"source": 0, "sampler": 0}],
        "samplers": [{"magFilter": 9729, "minFilter": 9987, "wrapS": 10497, "wrapT": 10497}],
        "images": [{"uri": image_uri}],
        "accessors": accessors,
        "bufferViews": views,
        "buffers": [buffer],
    }
    return gltf, blob


def gltf_text(gltf):
    return (json.dumps(gltf, indent=2) + "\n").encode()


def glb_bytes(gltf, blob):
    js = pad4(json.dumps(gltf, separators=(",", ":")).encode(), b" ")
    bn = pad4(blob)
    body = (struct.pack("<I4s", len(js), b"JSON") + js + struct.pack("<I4s", len(bn), b"BIN\x00") + bn)
    return struct.pack("<4sII", b"glTF", 2, 12 + len(body)) + body


def build():
    """{file name: bytes} of every sample."""
    files = {"triangle.png": png_1x1()}

    def textured(name, gltf, blob):
        """name.gltf and the buffer file it names."""
        files[name + ".gltf"] = gltf_text(gltf)
        files[gltf["buffers"][0]["uri"]] = blob

    # The valid triangle, as .gltf + .bin and as .glb.
    gltf, blob = mesh_asset(POSITIONS, NORMALS, UVS, INDICES, "triangle.bin", "triangle.png")
    textured("triangle", gltf, blob)
    glb_json, _ = mesh_asset(POSITIONS, NORMALS, UVS, INDICES, None, "triangle.png")
    files["triangle.glb"] = glb_bytes(glb_json, blob)

    # The broken one: max x one float32 ulp above 1.0, the real maximum.
    gltf, _ = mesh_asset(POSITIONS, NORMALS, UVS, INDICES, "triangle.bin", "triangle.png")
    gltf["accessors"][1]["max"][0] = next_f32(1.0, +1)
    files["broken_max_one_ulp.gltf"] = gltf_text(gltf)

    # Probes, each differing from the valid triangle in one way.
    # max x one float32 ulp below 1.0, the real maximum.
    gltf, _ = mesh_asset(POSITIONS, NORMALS, UVS, INDICES, "triangle.bin", "triangle.png")
    gltf["accessors"][1]["max"][0] = next_f32(1.0, -1)
    files["probe_max_one_ulp_below.gltf"] = gltf_text(gltf)

    # max x one float64 ulp above 1.0 (it rounds to 1.0 as a float32).
    gltf, _ = mesh_asset(POSITIONS, NORMALS, UVS, INDICES, "triangle.bin", "triangle.png")
    gltf["accessors"][1]["max"][0] = math.nextafter(1.0, 2.0)
    files["probe_max_double_ulp.gltf"] = gltf_text(gltf)

    # min/max printed with 6 significant digits: min x -0.333333 is not the float32 -1/3.
    gltf, _ = mesh_asset(POSITIONS, NORMALS, UVS, INDICES, "triangle.bin", "triangle.png", fmt=g6)
    files["probe_minmax_six_digits.gltf"] = gltf_text(gltf)

    # No NORMAL attribute.
    gltf, blob = mesh_asset(POSITIONS, None, UVS, INDICES, "probe_no_normal.bin", "triangle.png")
    textured("probe_no_normal", gltf, blob)

    # A second triangle whose indices repeat a vertex (0, 1, 1).
    gltf, blob = mesh_asset(POSITIONS, NORMALS, UVS, INDICES + [0, 1, 1],
                            "probe_degenerate_index.bin", "triangle.png")
    textured("probe_degenerate_index", gltf, blob)

    # Three distinct vertices on one line: zero area, but no index repeated.
    line = [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (2.0, 0.0, 0.0)]
    gltf, blob = mesh_asset(line, NORMALS, UVS, INDICES, "probe_zero_area.bin", "triangle.png")
    textured("probe_zero_area", gltf, blob)

    # A second material that no primitive uses.
    gltf, _ = mesh_asset(POSITIONS, NORMALS, UVS, INDICES, "triangle.bin", "triangle.png")
    gltf["materials"].append({"name": "tile_1002"})
    files["probe_unused_material.gltf"] = gltf_text(gltf)

    # A second accessor over the POSITION data that nothing uses.
    gltf, _ = mesh_asset(POSITIONS, NORMALS, UVS, INDICES, "triangle.bin", "triangle.png")
    gltf["accessors"].append(dict(gltf["accessors"][1]))
    files["probe_unused_accessor.gltf"] = gltf_text(gltf)

    # The texture names an image file that is not there (as a user's "cube.1001.png" may not be).
    gltf, _ = mesh_asset(POSITIONS, NORMALS, UVS, INDICES, "triangle.bin", "cube.1001.png")
    files["probe_missing_image.gltf"] = gltf_text(gltf)
    glb_json, _ = mesh_asset(POSITIONS, NORMALS, UVS, INDICES, None, "cube.1001.png")
    files["probe_missing_image.glb"] = glb_bytes(glb_json, blob_of_triangle())

    # A missing image declared as a JPEG.
    gltf, _ = mesh_asset(POSITIONS, NORMALS, UVS, INDICES, "triangle.bin", "cube.1001.jpg")
    gltf["images"][0]["mimeType"] = "image/jpeg"
    files["probe_missing_image_jpeg.gltf"] = gltf_text(gltf)

    # A property the glTF schema does not have, on the material (a warning, no error).
    gltf, _ = mesh_asset(POSITIONS, NORMALS, UVS, INDICES, "triangle.bin", "triangle.png")
    gltf["materials"][0]["udim"] = 1001
    files["probe_unexpected_property.gltf"] = gltf_text(gltf)

    # The buffer file itself is missing (no option may excuse that).
    gltf, _ = mesh_asset(POSITIONS, NORMALS, UVS, INDICES, "absent.bin", "triangle.png")
    files["probe_missing_bin.gltf"] = gltf_text(gltf)
    return files


def blob_of_triangle():
    return mesh_asset(POSITIONS, NORMALS, UVS, INDICES, None, "triangle.png")[1]


def main():
    check = sys.argv[1:] == ["--check"]
    if sys.argv[1:] and not check:
        sys.exit("usage: gen_samples.py [--check]")
    files = build()
    stale = []
    os.makedirs(OUT, exist_ok=True)
    for name, data in sorted(files.items()):
        path = os.path.join(OUT, name)
        if check:
            try:
                with open(path, "rb") as f:
                    if f.read() != data:
                        stale.append(name)
            except FileNotFoundError:
                stale.append(name)
        else:
            with open(path, "wb") as f:
                f.write(data)
    if check:
        extra = sorted(set(os.listdir(OUT)) - set(files))
        for name in stale:
            print("differs from what gen_samples.py writes: samples/" + name)
        for name in extra:
            print("not written by gen_samples.py: samples/" + name)
        sys.exit(1 if stale or extra else 0)
    print("wrote %d files in %s" % (len(files), OUT))


if __name__ == "__main__":
    main()
