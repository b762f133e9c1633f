"""Failures as exceptions: quorvane.Error of the cause's subclass, with step, path, line and
problem, raised once; arguments the tool would refuse as ValueError or TypeError."""

from __future__ import annotations

import errno
import os
import pathlib

import pytest

import quorvane
from conftest import quad_grid_obj


def bad_face_mesh(folder: pathlib.Path) -> pathlib.Path:
    folder.mkdir(parents=True, exist_ok=True)
    source = folder / "mesh.obj"
    source.write_text("v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0.1 0.1\nvt 0.9 0.1\nvt 0.9 0.9\nf 1/1 2/2 3/3\nf 1/1 2/2 4/3\n")
    return source


def index_past_last_mesh(folder: pathlib.Path) -> pathlib.Path:
    folder.mkdir(parents=True, exist_ok=True)
    source = folder / "mesh.obj"
    source.write_text("v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0.9 0.1\nvt 1.2 0.1\nvt 1.2 0.9\nf 1/1 2/2 3/4\n")
    return source


def plain_mesh(folder: pathlib.Path) -> pathlib.Path:
    folder.mkdir(parents=True, exist_ok=True)
    source = folder / "mesh.obj"
    source.write_text(quad_grid_obj(2, 1, 1))
    return source


def test_a_missing_source_is_a_file_system_error_as_oserror(tmp_path: pathlib.Path) -> None:
    missing = tmp_path / "missing.obj"
    with pytest.raises(quorvane.FileSystemError) as raised:
        quorvane.split(missing)

    error = raised.value
    assert isinstance(error, OSError) and isinstance(error, quorvane.Error)
    assert (error.errno, error.code, error.step, error.path, error.filename) == \
        (errno.ENOENT, "ENOENT", "open_source", str(missing), str(missing))
    assert str(missing) in str(error)


# (call, the exception's class, step, code, line)
FAILURES = [
    (lambda folder: quorvane.split(bad_face_mesh(folder), content="faces"),
     quorvane.BadElementError, "read_source", "bad_element", 8),
    (lambda folder: quorvane.cut(index_past_last_mesh(folder), folder / "cut.obj"),
     quorvane.IndexPastLastError, "read_source", "index_past_last", 7),
    (lambda folder: quorvane.cut(plain_mesh(folder), folder / "mesh.obj"),
     quorvane.OutputIsSourceError, "create_output", "output_is_source", 0),
    (lambda folder: quorvane.split(plain_mesh(folder), names="<u>.obj"),
     quorvane.BadTileNamesError, "create_output", "bad_tile_names", 0),
    (lambda folder: quorvane.split(plain_mesh(folder), names="<name>.obj"),
     quorvane.BadTileNamesError, "create_output", "bad_tile_names", 0),
    (lambda folder: quorvane.face_report(folder),
     quorvane.FileSystemError, "open_source", "ENOENT", 0),
    (lambda folder: quorvane.face_report(pathlib.Path("/dev/null")),
     quorvane.NotRegularFileError, "read_source", "not_regular_file", 0),
]


@pytest.mark.parametrize("call,kind,step,code,line", FAILURES,
                         ids=["bad face", "index past last", "cut over source", "names clash", "names without tile",
                              "no output.obj", "not a file"])
def test_failures_raise_their_class_with_step_code_and_line(tmp_path: pathlib.Path, call, kind, step, code,
                                                             line) -> None:
    (tmp_path / "mesh").mkdir()
    with pytest.raises(kind) as raised:
        call(tmp_path / "mesh")

    assert type(raised.value) is kind
    assert (raised.value.step, raised.value.code, raised.value.line) == (step, code, line)


def test_a_bad_face_names_its_problem(tmp_path: pathlib.Path) -> None:
    with pytest.raises(quorvane.BadElementError) as raised:
        quorvane.split(bad_face_mesh(tmp_path), content="faces")

    assert raised.value.problem == quorvane.ElementProblem(kind="index_past_last", of="vertex", index=4, count=3)
    assert str(raised.value).endswith("(line 8: vertex index 4 past the last line of its kind (3))")
    assert os.listdir(tmp_path) == ["mesh.obj"]  # stopped before anything was written


@pytest.mark.skipif(not hasattr(os, "symlink"), reason="no symbolic links")
def test_a_link_at_a_tile_files_name_is_left_and_earlier_tiles_are_kept(tmp_path: pathlib.Path) -> None:
    source = plain_mesh(tmp_path)
    target = tmp_path / "elsewhere.txt"
    target.write_text("kept")
    (tmp_path / "tile_1002.obj").symlink_to(target)

    with pytest.raises(quorvane.NotRegularFileError) as raised:
        quorvane.split(source)

    assert raised.value.path == str(tmp_path / "tile_1002.obj")
    assert raised.value.step == "create_output"
    assert raised.value.partial.written == [str(tmp_path / "tile_1001.obj")]
    assert target.read_text() == "kept" and (tmp_path / "tile_1002.obj").is_symlink()


def test_a_folder_at_the_cut_meshs_name_is_an_oserror(tmp_path: pathlib.Path) -> None:
    source = plain_mesh(tmp_path)
    (tmp_path / "mesh.cut.obj").mkdir()

    with pytest.raises(OSError) as raised:
        quorvane.cut(source)

    assert isinstance(raised.value, quorvane.Error)
    assert raised.value.errno == errno.EISDIR and raised.value.step == "create_output"


# Arguments the tool would refuse as a usage error, refused before anything is read.
REFUSED = [
    ({"names": "tiles"}, ValueError),
    ({"names": "<material>_<UDIM>.obj"}, ValueError),
    ({"by": "corners"}, ValueError),
    ({"content": "materials"}, ValueError),
    ({"content": "faces", "by": "coordinates"}, ValueError),
    ({"threads": 0}, ValueError),
    ({"threads": 2.5}, TypeError),
    ({"max_cut_tiles": -1, "cut": True}, ValueError),
    ({"names": 3}, TypeError),
    ({"progress": "bar"}, TypeError),
]


@pytest.mark.parametrize("arguments,kind", REFUSED, ids=[repr(arguments) for arguments, _ in REFUSED])
def test_arguments_the_tool_refuses_raise_before_reading(tmp_path: pathlib.Path, arguments: dict, kind) -> None:
    with pytest.raises(kind):
        quorvane.split(tmp_path / "missing.obj", **arguments)


@pytest.mark.skipif(not quorvane.has_formats, reason="built without the one-file formats")
@pytest.mark.parametrize("arguments", [{"format": "fbx"}, {"texture": ""}, {"clip_corners": -1},
                                       {"format": "glb", "unit": "cm"}, {"format": "usda", "unit": "km"}])
def test_asset_arguments_the_tool_refuses(tmp_path: pathlib.Path, arguments: dict) -> None:
    with pytest.raises(ValueError):
        quorvane.write_asset(tmp_path / "missing.obj", **arguments)
