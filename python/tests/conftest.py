"""What the module's tests share: the quorvane tool as an independent reader of the same meshes,
the example meshes, and meshes made to order."""

from __future__ import annotations

import json
import os
import pathlib
import shutil
import subprocess
from typing import Dict, List, Optional

import pytest

HERE = pathlib.Path(__file__).resolve().parent
PROJECT = HERE.parent.parent
TOOL = os.environ.get("QUORVANE_TOOL", str(PROJECT / "build-tests" / "quorvane"))
EXAMPLES = pathlib.Path(os.environ.get("QUORVANE_EXAMPLES", str(PROJECT / "examples")))
FIXTURES = pathlib.Path(os.environ.get("QUORVANE_FIXTURES", str(PROJECT / "tests" / "fixtures")))


def run_tool(*arguments: str, expect: int = 0) -> str:
    """The tool's standard output; its exit status must be `expect`."""
    done = subprocess.run([TOOL, *arguments], capture_output=True, text=True)
    assert done.returncode == expect, f"quorvane {' '.join(arguments)}: {done.returncode}\n{done.stderr}"
    return done.stdout


def tool_json(*arguments: str, expect: int = 0) -> dict:
    return json.loads(run_tool(*arguments, "--json", expect=expect))


def files_in(folder: pathlib.Path) -> Dict[str, bytes]:
    """Every file of a folder, by name, with its bytes."""
    return {path.name: path.read_bytes() for path in sorted(folder.iterdir()) if path.is_file()}


def copy_mesh(source: pathlib.Path, folder: pathlib.Path, name: str = "output.obj") -> pathlib.Path:
    folder.mkdir(parents=True, exist_ok=True)
    target = folder / name
    shutil.copyfile(source, target)
    return target


def quad_grid_obj(tiles_u: int, tiles_v: int, quads_per_tile: int, *, span: Optional[float] = None) -> str:
    """A strip of quads in each of tiles_u x tiles_v tiles; with span, each tile's first quad
    reaches that far over the tile's right line, so that it spans two tiles."""
    lines: List[str] = ["# made by the tests\n"]
    coordinates: List[str] = []
    faces: List[str] = []
    count = 0
    side = 0.9 / quads_per_tile
    for u in range(tiles_u):
        for v in range(tiles_v):
            for k in range(quads_per_tile):
                left = u + 0.05 + k * side
                right = left + side * 0.8 + (span if span is not None and k == 0 else 0.0)
                bottom, top = v + 0.1, v + 0.6
                for x, y in ((left, bottom), (right, bottom), (right, top), (left, top)):
                    lines.append(f"v {x:.4f} {y:.4f} 0\n")
                    coordinates.append(f"vt {x:.6f} {y:.6f}\n")
                faces.append("f " + " ".join(f"{count + i}/{count + i}" for i in range(1, 5)) + "\n")
                count += 4
    return "".join(lines + coordinates + faces)


@pytest.fixture
def crossing(tmp_path: pathlib.Path) -> pathlib.Path:
    """The strip whose middle quad reaches over the line u = 1, as a folder holding output.obj."""
    copy_mesh(EXAMPLES / "crossing" / "output.obj", tmp_path / "crossing")
    return tmp_path / "crossing"


@pytest.fixture
def cube(tmp_path: pathlib.Path) -> pathlib.Path:
    """The cube whose six faces lie in six tiles, as a folder holding output.obj."""
    copy_mesh(EXAMPLES / "cube" / "output.obj", tmp_path / "cube")
    return tmp_path / "cube"
