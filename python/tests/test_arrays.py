"""The entry that needs no file: a mesh given as arrays gets the face report and the cut that the
same mesh gets from its OBJ file. The arrays are read from real meshes by the small reader below,
not by the library."""

from __future__ import annotations

import errno
import pathlib
from dataclasses import dataclass, field
from typing import Callable, Dict, List, Tuple

import numpy
import pytest

import quorvane
from conftest import EXAMPLES, copy_mesh, quad_grid_obj


@dataclass
class ObjMesh:
    positions: List[Tuple[float, float, float]] = field(default_factory=list)
    uvs: List[Tuple[float, float]] = field(default_factory=list)  # per corner
    face_sizes: List[int] = field(default_factory=list)
    corner_vertices: List[int] = field(default_factory=list)
    face_lines: List[int] = field(default_factory=list)


def read_obj(path: pathlib.Path) -> ObjMesh:
    """v, vt and f lines of v/vt corners (indices from 1, or negative from the last)."""
    mesh = ObjMesh()
    coordinates: List[Tuple[float, float]] = []
    for number, line in enumerate(path.read_text().splitlines(), start=1):
        words = line.split()
        if not words:
            continue
        if words[0] == "v":
            mesh.positions.append(tuple(float(word) for word in words[1:4]))  # type: ignore[arg-type]
        elif words[0] == "vt":
            coordinates.append((float(words[1]), float(words[2]) if len(words) > 2 else 0.0))
        elif words[0] == "f":
            mesh.face_lines.append(number)
            mesh.face_sizes.append(len(words) - 1)
            for corner in words[1:]:
                vertex, texture = (int(index) for index in corner.split("/")[:2])
                mesh.corner_vertices.append(vertex - 1 if vertex > 0 else len(mesh.positions) + vertex)
                mesh.uvs.append(coordinates[texture - 1 if texture > 0 else len(coordinates) + texture])
    return mesh


def as_numpy(mesh: ObjMesh) -> tuple:
    return (numpy.array(mesh.positions, dtype=numpy.float64), numpy.array(mesh.uvs, dtype=numpy.float32),
            numpy.array(mesh.face_sizes), numpy.array(mesh.corner_vertices, dtype=numpy.int64))


def as_lists(mesh: ObjMesh) -> tuple:
    return ([number for position in mesh.positions for number in position], list(mesh.uvs), tuple(mesh.face_sizes),
            list(mesh.corner_vertices))


def grid(folder: pathlib.Path) -> pathlib.Path:
    folder.mkdir(parents=True)
    (folder / "output.obj").write_text(quad_grid_obj(3, 2, 4, span=0.35))
    return folder / "output.obj"


MESHES: Dict[str, Callable[[pathlib.Path], pathlib.Path]] = {
    "cube": lambda folder: copy_mesh(EXAMPLES / "cube" / "output.obj", folder),
    "crossing": lambda folder: copy_mesh(EXAMPLES / "crossing" / "output.obj", folder),
    "grid": grid,
}
FORMS = {"numpy": as_numpy, "sequences": as_lists}


def faces_by_tile(report: quorvane.FaceReport) -> dict:
    return {tile: (counts.faces, counts.spanning_faces) for tile, counts in report.tiles.items() if counts.faces}


@pytest.mark.parametrize("form", sorted(FORMS))
@pytest.mark.parametrize("mesh_name", sorted(MESHES))
def test_arrays_are_judged_as_their_file(tmp_path: pathlib.Path, mesh_name: str, form: str) -> None:
    path = MESHES[mesh_name](tmp_path / "mesh")
    mesh = read_obj(path)
    positions, uvs, face_sizes, corner_vertices = FORMS[form](mesh)

    from_file = quorvane.face_report(path, list_limit=100)
    from_arrays = quorvane.face_report_arrays(positions, uvs, face_sizes, corner_vertices, list_limit=100)

    assert from_file.faces > 0
    assert (from_arrays.faces, from_arrays.spanning_faces, from_arrays.bad_faces, from_arrays.untextured_faces,
            from_arrays.faces_outside) == \
        (from_file.faces, from_file.spanning_faces, from_file.bad_faces, from_file.untextured_faces,
         from_file.faces_outside)
    assert faces_by_tile(from_arrays) == faces_by_tile(from_file)
    assert from_arrays.coordinates == len(mesh.uvs)  # one per corner
    assert [mesh.face_lines[face.face] for face in from_arrays.findings] == [face.line for face in from_file.findings]
    assert [(face.kind, face.tiles, face.coordinates, face.corners) for face in from_arrays.findings] == \
        [(face.kind, face.tiles, face.coordinates, face.corners) for face in from_file.findings]


@pytest.mark.parametrize("mesh_name", sorted(MESHES))
def test_arrays_are_cut_as_their_file(tmp_path: pathlib.Path, mesh_name: str) -> None:
    path = MESHES[mesh_name](tmp_path / "mesh")
    mesh = read_obj(path)

    from_file = quorvane.cut(path, tmp_path / "file.cut.obj")
    from_arrays = quorvane.cut_arrays(*as_numpy(mesh)[:3], tmp_path / "arrays.cut.obj", mesh.corner_vertices)

    same = ("faces_cut", "pieces", "faces_widened", "faces_left_whole", "vertices_added")
    assert {key: getattr(from_arrays, key) for key in same} == {key: getattr(from_file, key) for key in same}
    cut_file = quorvane.face_report(tmp_path / "file.cut.obj")
    cut_arrays = quorvane.face_report(tmp_path / "arrays.cut.obj")
    assert (cut_arrays.faces, cut_arrays.spanning_faces) == (cut_file.faces, cut_file.spanning_faces)
    assert faces_by_tile(cut_arrays) == faces_by_tile(cut_file)


def test_corners_without_shared_vertices_need_no_corner_vertices() -> None:
    # Two triangles, each corner its own vertex: the second reaches over u = 1.
    positions = [(0, 0, 0), (1, 0, 0), (1, 1, 0), (1, 0, 0), (2, 0, 0), (2, 1, 0)]
    uvs = [(0.1, 0.1), (0.9, 0.1), (0.9, 0.9), (0.9, 0.1), (1.5, 0.1), (1.5, 0.9)]

    report = quorvane.face_report_arrays(positions, uvs, [3, 3], list_limit=5)

    assert (report.faces, report.spanning_faces) == (2, 1)
    assert [(face.face, face.tiles) for face in report.findings] == [(1, [quorvane.Tile(0, 0), quorvane.Tile(1, 0)])]


REFUSED_ARRAYS = [
    ("more corners than uvs", [(0, 0, 0)] * 3, [(0.1, 0.1)] * 3, [4], None, quorvane.FileSystemError),
    ("vertex past the last", [(0, 0, 0)] * 3, [(0.1, 0.1)] * 3, [3], [0, 1, 3], quorvane.FileSystemError),
    ("negative vertex", [(0, 0, 0)] * 3, [(0.1, 0.1)] * 3, [3], [0, 1, -1], ValueError),
    ("negative numpy size", [(0, 0, 0)] * 3, [(0.1, 0.1)] * 3, numpy.array([-3]), None, ValueError),
    ("words for numbers", [("a", "b", "c")], [(0.1, 0.1)], [1], None, TypeError),
]


@pytest.mark.parametrize("positions,uvs,face_sizes,corner_vertices,kind",
                         [case[1:] for case in REFUSED_ARRAYS], ids=[case[0] for case in REFUSED_ARRAYS])
def test_arrays_that_do_not_fit_together_are_refused(positions, uvs, face_sizes, corner_vertices, kind) -> None:
    with pytest.raises(kind) as raised:
        quorvane.face_report_arrays(positions, uvs, face_sizes, corner_vertices)
    if kind is quorvane.FileSystemError:
        assert raised.value.errno == errno.EINVAL and raised.value.path == "mesh in memory"
