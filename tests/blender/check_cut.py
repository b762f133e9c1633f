# Blender's own OBJ importer (File > Import > Wavefront, the one artists use) as a reader of cut
# meshes. Run inside Blender:
#   blender -b --factory-startup --python check_cut.py -- FOLDER
# FOLDER holds, for each case, N.source.obj, N.cut.obj and N.json (what tinyobjloader read of
# them, and whether the source is a closed surface). For every source that Blender imports whole,
# the cut mesh must import whole too (Blender refuses a face that refers to a line further down),
# with the source's area; with its edges joined by position, its open border must be the source's
# (a crack or a T-junction lengthens it) and a closed source must stay closed. Prints one line per failure and
# a summary; exits 1 on any failure.
import glob
import json
import math
import os
import sys

import bpy


def imported(path):
    """The polygons, area, open border length and closedness of a file as Blender imports it,
    its edges joined where their ends lie at the same positions (as Merge by Distance would join
    them, but exactly: real meshes hold distinct vertices closer than any distance)."""
    for obj in list(bpy.data.objects):
        bpy.data.objects.remove(obj, do_unlink=True)
    for mesh in list(bpy.data.meshes):
        bpy.data.meshes.remove(mesh)
    bpy.ops.wm.obj_import(filepath=path)
    polygons = 0
    area = 0.0
    edges = {}
    for obj in bpy.context.scene.objects:
        if obj.type != 'MESH':
            continue
        mesh = obj.data
        for polygon in mesh.polygons:
            polygons += 1
            area += polygon.area
            corners = [tuple(mesh.vertices[index].co) for index in polygon.vertices]
            for a, b in zip(corners, corners[1:] + corners[:1]):
                if a == b:
                    continue
                key = (min(a, b), max(a, b))
                uses, _ = edges.get(key, (0, 0.0))
                edges[key] = (uses + 1, math.dist(a, b))
    border = sum(length for uses, length in edges.values() if uses == 1)
    closed = all(uses == 2 for uses, _ in edges.values())
    return polygons, area, border, closed


def near(a, b):
    return abs(a - b) <= 1e-5 * (1.0 + abs(b))


def main():
    folder = sys.argv[sys.argv.index('--') + 1]
    failures = []
    checked = whole = 0
    for info_path in sorted(glob.glob(os.path.join(folder, '*.json'))):
        stem = info_path[:-len('.json')]
        with open(info_path) as info_file:
            info = json.load(info_file)
        name = f"{os.path.basename(stem)} ({info['test']})"
        source = imported(stem + '.source.obj')
        cut = imported(stem + '.cut.obj')
        checked += 1
        if source[0] != info['source_polygons']:
            continue  # Blender does not read the source whole either (it refers further down)
        whole += 1
        if cut[0] != info['cut_polygons']:
            failures.append(f"{name}: Blender imports {cut[0]} of the cut mesh's {info['cut_polygons']} faces")
        if not near(cut[1], source[1]):
            failures.append(f"{name}: area {source[1]} became {cut[1]}")
        if not near(cut[2], source[2]):
            failures.append(f"{name}: open border {source[2]} became {cut[2]} (a crack or T-junction)")
        if info['closed'] != 'no' and not (source[3] and cut[3]):
            failures.append(f"{name}: closed {info['closed']}, but not after the cut (its edges joined by position)")
    for failure in failures:
        print('FAIL:', failure)
    print(f'cut meshes read by Blender: {checked}, {whole} of them with a source it reads whole; failures: {len(failures)}')
    if checked == 0 or whole == 0:
        print('FAIL: no case to check')
        failures.append('none')
    sys.stdout.flush()
    os._exit(1 if failures else 0)


main()
