"""A second, foreign host: loads the library with ctypes and calls the exports as the host does."""
import ctypes
import os
import shutil
import sys
import tempfile


def main(library_path, example_mesh):
    library = ctypes.CDLL(library_path)
    exports = {}
    for name in ("Version", "cleanLayerName", "createDatFile", "processUvTiles"):
        function = getattr(library, name)
        function.restype = ctypes.c_float
        exports[name] = function
    exports["processUvTiles"].argtypes = [ctypes.c_char_p, ctypes.c_double]

    failures = []
    checked = 0

    def check(what, actual, expected):
        nonlocal checked
        checked += 1
        if actual != expected:
            failures.append(f"{what}: {actual!r}, expected {expected!r}")

    with tempfile.TemporaryDirectory() as folder:
        shutil.copy(example_mesh, os.path.join(folder, "output.obj"))
        name = ctypes.create_string_buffer(b"a/b\\c|d")
        dat = os.path.join(folder, "x.dat").encode()
        with open(dat, "wb") as existing:
            existing.write(b"old")

        check("Version", exports["Version"](), 1.0)
        check("cleanLayerName", exports["cleanLayerName"](name), 4.0)
        check("cleaned name", name.value, b"a_b_c_d")
        check("createDatFile", exports["createDatFile"](ctypes.c_char_p(dat)), 0.0)
        check("emptied file", os.path.getsize(dat), 0)
        check("processUvTiles", exports["processUvTiles"]((folder + os.sep).encode(), 0.0), 1.0)
        tiles = sorted(n for n in os.listdir(folder) if n.startswith("tile_"))
        check("tile files", tiles, ["tile_u0_v0.obj", "tile_u0_v1.obj", "tile_u1_v0.obj",
                                    "tile_u1_v1.obj", "tile_u2_v0.obj", "tile_u2_v1.obj"])

    for failure in failures:
        print("FAILED:", failure)
    print(f"{checked - len(failures)} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
