"""Each operation of the module against the quorvane tool's own output on the same file: the same
files with the same bytes, and the same counts."""

from __future__ import annotations

import pathlib
import struct
from typing import Callable, Dict, List

import pytest

import quorvane
from conftest import EXAMPLES, FIXTURES, copy_mesh, files_in, quad_grid_obj, run_tool, tool_json


def grid_mesh(folder: pathlib.Path) -> pathlib.Path:
    """Twelve tiles, u 0 to 11 (so that two keep their u/v name under UDIM), faces spanning."""
    folder.mkdir(parents=True)
    (folder / "output.obj").write_text(quad_grid_obj(12, 1, 3, span=0.2))
    return folder / "output.obj"


def example(name: str) -> Callable[[pathlib.Path], pathlib.Path]:
    return lambda folder: copy_mesh(EXAMPLES / name / "output.obj", folder)


def fixture(name: str) -> Callable[[pathlib.Path], pathlib.Path]:
    return lambda folder: copy_mesh(FIXTURES / name / "output.obj", folder)


MESHES: Dict[str, Callable[[pathlib.Path], pathlib.Path]] = {
    "cube": example("cube"),
    "crossing": example("crossing"),
    "grid": grid_mesh,
    "crlf": fixture("crlf"),
    "bom_indented": fixture("bom_indented"),
    "vt_forms": fixture("vt_forms"),
}

# The module's keyword arguments, and the tool's options that mean the same.
SPLITS = [
    ({}, []),
    ({"names": "uv"}, ["--names", "uv"]),
    ({"names": "uvtile", "offset": True}, ["--names", "uvtile", "--offset"]),
    ({"names": "<name>.<UDIM>.obj"}, ["--names", "<name>.<UDIM>.obj"]),
    ({"by": "coordinates"}, ["--by", "coordinates"]),
    ({"by": "coordinates", "names": "uv", "offset": True}, ["--by", "coordinates", "--names", "uv", "--offset"]),
    ({"content": "faces"}, ["--content", "faces"]),
    ({"content": "faces", "offset": True, "names": "<name>_<u>_<v>.obj"},
     ["--content", "faces", "--offset", "--names", "<name>_<u>_<v>.obj"]),
    ({"cut": True}, ["--cut"]),
    ({"cut": True, "content": "faces", "max_cut_tiles": 1}, ["--cut", "--content", "faces", "--max-cut-tiles", "1"]),
]


@pytest.mark.parametrize("mesh", sorted(MESHES))
@pytest.mark.parametrize("arguments,options", SPLITS, ids=[" ".join(options) or "defaults" for _, options in SPLITS])
def test_split_writes_the_tools_files(tmp_path: pathlib.Path, mesh: str, arguments: dict, options: List[str]) -> None:
    source = MESHES[mesh](tmp_path / "mesh")
    run_tool("split", str(source), *options, "--out", str(tmp_path / "tool"))

    plan = quorvane.split(source, out=tmp_path / "module", **arguments)

    expected = files_in(tmp_path / "tool")
    assert files_in(tmp_path / "module") == expected
    assert sorted(pathlib.Path(file.path).name for file in plan.files) == sorted(expected)
    assert all(file.written for file in plan.files)
    assert (plan.cut is not None) == bool(arguments.get("cut"))


@pytest.mark.parametrize("mesh", sorted(MESHES))
@pytest.mark.parametrize("arguments,options", SPLITS[:7], ids=[" ".join(o) or "defaults" for _, o in SPLITS[:7]])
def test_plan_names_the_tools_dry_run_and_writes_nothing(tmp_path: pathlib.Path, mesh: str, arguments: dict,
                                                         options: List[str]) -> None:
    source = MESHES[mesh](tmp_path / "mesh")
    said = run_tool("split", str(source), *options, "--dry-run").splitlines()
    before = files_in(tmp_path / "mesh")

    planned = quorvane.plan(source, **arguments)
    dry = quorvane.split(source, dry_run=True, **arguments)

    expected = [line.removeprefix("would write: ") for line in said if line.startswith("would write: ")]
    assert [file.path for file in planned.files] == expected
    assert dry == planned
    assert not any(file.written for file in planned.files)
    assert files_in(tmp_path / "mesh") == before


def float32(value: float) -> float:
    return struct.unpack("f", struct.pack("f", value))[0]


@pytest.mark.parametrize("mesh", sorted(MESHES))
@pytest.mark.parametrize("threads", [None, 1, 3])
def test_face_report_counts_as_the_tool(tmp_path: pathlib.Path, mesh: str, threads) -> None:
    source = MESHES[mesh](tmp_path / "mesh")
    expected = tool_json("tiles", str(source), "--list", "100")

    report = quorvane.face_report(source, list_limit=100, threads=threads)

    assert report.clean == expected["ok"]
    assert (report.coordinates, report.coordinates_on_border, report.coordinates_outside) == \
        tuple(expected["coordinates"][key] for key in ("total", "on_border", "outside"))
    assert (report.faces, report.spanning_faces, report.bad_faces, report.untextured_faces, report.faces_outside) == \
        tuple(expected["faces"][key] for key in ("total", "spanning", "bad", "untextured", "outside"))
    assert {tile.label: (counts.coordinates, counts.on_border, counts.faces, counts.spanning_faces)
            for tile, counts in report.tiles.items()} == \
        {row["name"]: (row["coordinates"], row["on_border"], row["faces"], row["spanning_faces"])
         for row in expected["tiles"]}
    assert [(face.line, face.kind, face.corners, [tile.label for tile in face.tiles]) for face in report.findings] == \
        [(row["line"], row["kind"], row["corners"], row.get("tiles", [])) for row in expected["listed"]]
    assert [face.coordinates for face in report.findings] == \
        [[(float32(u), float32(v)) for u, v in row.get("coordinates", [])] for row in expected["listed"]]


def test_check_lists_ten_findings_and_is_clean_only_without_them(tmp_path: pathlib.Path) -> None:
    spanning = tmp_path / "spanning.obj"
    spanning.write_text(quad_grid_obj(4, 4, 1, span=0.3))  # 16 faces, each over its tile's right line
    clean = tmp_path / "clean.obj"
    clean.write_text(quad_grid_obj(4, 4, 1))

    found = quorvane.check(spanning)

    assert not found.clean and found.spanning_faces == 16
    assert len(found.findings) == 10
    assert quorvane.check(clean).clean
    run_tool("check", str(spanning), expect=3)
    run_tool("check", str(clean), expect=0)


def test_face_report_counts_tiles_as_a_dict_keyed_by_tile(crossing: pathlib.Path) -> None:
    report = quorvane.face_report(crossing)

    assert set(report.tiles) == {quorvane.Tile(0, 0), quorvane.Tile(1, 0)}
    assert report.tiles[(1, 0)].spanning_faces == 1
    assert [tile.udim for tile in report.tiles] == [1001, 1002]
    assert report.findings == []


@pytest.mark.parametrize("mesh", ["crossing", "grid", "cube"])
@pytest.mark.parametrize("max_cut_tiles", [1024, 1, 0])
def test_cut_writes_the_tools_mesh(tmp_path: pathlib.Path, mesh: str, max_cut_tiles: int) -> None:
    source = MESHES[mesh](tmp_path / "mesh")
    expected = tool_json("cut", str(source), "--out", str(tmp_path / "tool.obj"), "--max-cut-tiles", str(max_cut_tiles))

    report = quorvane.cut(source, tmp_path / "module.obj", max_cut_tiles=max_cut_tiles)

    assert (tmp_path / "module.obj").read_bytes() == (tmp_path / "tool.obj").read_bytes()
    assert {key: getattr(report, key) for key in (
        "faces_cut", "pieces", "faces_widened", "faces_left_whole", "faces_over_limit", "lines_cut",
        "places_not_shared", "vertices_added", "coordinates_added", "normals_added")} == \
        {key: expected[name] for key, name in (
            ("faces_cut", "facesCut"), ("pieces", "pieces"), ("faces_widened", "facesWidened"),
            ("faces_left_whole", "facesLeftWhole"), ("faces_over_limit", "facesOverLimit"), ("lines_cut", "linesCut"),
            ("places_not_shared", "placesNotShared"), ("vertices_added", "verticesAdded"),
            ("coordinates_added", "coordinatesAdded"), ("normals_added", "normalsAdded"))}


def test_cut_writes_beside_the_source_by_default_and_then_checks_clean(crossing: pathlib.Path) -> None:
    report = quorvane.cut(crossing)

    written = crossing / "output.cut.obj"
    assert quorvane.default_cut_path(crossing) == str(written)
    assert report.faces_cut == 1 and report.pieces == 2
    assert quorvane.check(written).clean


ASSETS = [
    ({"format": "glb"}, ["--format", "glb"]),
    ({"format": "gltf", "names": "uv"}, ["--format", "gltf", "--names", "uv"]),
    ({"format": "usda", "texture": "<name>.<UDIM>.png", "offset": True},
     ["--format", "usda", "--texture", "<name>.<UDIM>.png", "--offset"]),
    ({"format": "usda", "unit": "cm"}, ["--format", "usda", "--unit", "cm"]),
    ({"format": "usda", "unit": "ft", "names": "uvtile"}, ["--format", "usda", "--unit", "ft", "--names", "uvtile"]),
    ({"format": "obj", "names": "<material>_<UDIM>"}, ["--content", "materials", "--names", "<material>_<UDIM>"]),
    ({"format": "glb", "cut": True, "clip_corners": 0}, ["--format", "glb", "--cut", "--clip-corners", "0"]),
]


@pytest.mark.skipif(not quorvane.has_formats, reason="built without the one-file formats")
@pytest.mark.parametrize("mesh", ["cube", "crossing", "grid"])
@pytest.mark.parametrize("arguments,options", ASSETS, ids=[" ".join(options) for _, options in ASSETS])
def test_write_asset_writes_the_tools_files(tmp_path: pathlib.Path, mesh: str, arguments: dict,
                                            options: List[str]) -> None:
    source = MESHES[mesh](tmp_path / "mesh")
    said = run_tool("split", str(source), *options, "--out", str(tmp_path / "tool"))

    report = quorvane.write_asset(source, out=tmp_path / "module", **arguments)

    assert files_in(tmp_path / "module") == files_in(tmp_path / "tool")
    assert [pathlib.Path(path).name for path in report.files] == sorted(files_in(tmp_path / "tool"),
                                                                        key=lambda name: name.endswith((".bin", ".mtl")))
    parts = [line.split(" ")[1] for line in said.splitlines() if line.startswith("part: ")]
    assert [part.name for part in report.parts] == parts
    assert quorvane.asset_files(source, format=arguments["format"], out=tmp_path / "module") == report.files


@pytest.mark.skipif(not quorvane.has_formats, reason="built without the one-file formats")
def test_plan_asset_says_the_parts_and_writes_nothing(tmp_path: pathlib.Path) -> None:
    source = MESHES["grid"](tmp_path / "mesh")
    before = files_in(tmp_path / "mesh")

    planned = quorvane.plan_asset(source, format="usda")
    written = quorvane.write_asset(source, format="usda", dry_run=True)

    assert files_in(tmp_path / "mesh") == before
    assert planned == written
    assert [part.tile for part in planned.parts] == [quorvane.Tile(u, 0) for u in range(12)]
    assert sum(part.faces for part in planned.parts) == 36


@pytest.mark.parametrize("name,cleaned", [("a/b:c", "a_b_c"), ('\\*?<>"|', "_______"), ("plain", "plain")])
def test_clean_name_as_the_tool(name: str, cleaned: str) -> None:
    assert quorvane.clean_name(name) == cleaned == run_tool("clean-name", name).rstrip("\n")


def test_paths_may_be_path_objects_strings_or_folders(cube: pathlib.Path) -> None:
    by_folder = quorvane.plan(cube)
    by_string = quorvane.plan(str(cube / "output.obj"))
    by_path = quorvane.plan(cube / "output.obj")

    tool = [line.removeprefix("would write: ") for line in run_tool("split", str(cube), "--dry-run").splitlines()]
    assert [file.path for file in by_folder.files] == tool
    assert by_string == by_path
    assert [file.tile for file in by_string.files] == [file.tile for file in by_folder.files]
