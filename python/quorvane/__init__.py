"""UV tiles of Wavefront OBJ meshes: split a mesh by UDIM tile, report the faces that span tiles,
cut them at the tile lines, and write one-file glTF, USD or OBJ assets with a part per tile.

Each call takes a path (str or os.PathLike): a folder holding output.obj, as the host leaves it,
or an OBJ file; files go beside it unless out= names a folder. Keyword arguments have the
defaults of the quorvane tool's options. Results are plain objects (Plan, FaceReport,
CutReport, AssetReport); failures are raised as quorvane.Error, of a subclass for each cause.

While the library works the interpreter's lock is released, so other Python threads run; Ctrl-C
(KeyboardInterrupt) stops the work, keeping only files that are complete (a tile file is complete
or absent), and a progress callback receives the events of a split.

    >>> import quorvane
    >>> plan = quorvane.split("head.obj", names="<name>.<UDIM>.obj")
    >>> [file.path for file in plan.files]
    ['head.1001.obj', 'head.1002.obj']
    >>> quorvane.check("head.obj").clean
    True
"""

from __future__ import annotations

import array
import numbers
import os
from typing import Any, Callable, Iterable, List, Optional, Tuple, Union

try:
    import numpy
except ImportError:  # sequences serve where numpy is missing
    numpy = None  # type: ignore[assignment]

from . import _native
from ._errors import (BadElementError, BadTileNamesError, Error, FileSystemError, IndexPastLastError,
                      NameTakenError, NotRegularFileError, OutputIsSourceError, SourceChangedError,
                      StoppedError, TileNameIsSourceError, TooManyElementsError)
from ._types import (AssetPart, AssetReport, CutReport, ElementProblem, Event, FaceReport, ListedFace,
                     Plan, Tile, TileCounts, TileFile)

__version__: str = _native.version

__all__ = [
    "AssetPart", "AssetReport", "BadElementError", "BadTileNamesError", "CutReport", "DEFAULT_MAX_CUT_TILES",
    "ElementProblem", "Error", "Event", "FaceReport", "FileSystemError", "IndexPastLastError", "ListedFace",
    "NameTakenError", "NotRegularFileError", "OutputIsSourceError", "Plan", "SourceChangedError",
    "StoppedError", "Tile", "TileCounts", "TileFile", "TileNameIsSourceError", "TooManyElementsError",
    "asset_files", "check", "clean_name", "cut", "cut_arrays", "default_cut_path", "face_report",
    "face_report_arrays", "has_formats", "plan",
    "plan_asset", "split", "write_asset",
]

StrPath = Union[str, "os.PathLike[str]"]
Progress = Callable[[Event], object]

DEFAULT_MAX_CUT_TILES = 1024
_HOST_SOURCE_NAME = "output.obj"
_SCHEMES = ("udim", "uv", "uvtile")
_PART_TEMPLATES = {"udim": "<name>_<UDIM>", "uv": "<name>_<uvtile>", "uvtile": "<name>_<UVTILE>"}
_FORMATS = ("glb", "gltf", "usda", "obj")
_UNITS = ("m", "cm", "mm", "in", "ft")
_MOST_THREADS = 256
_MOST_CORNERS = 1 << 20

has_formats: bool = _native.has_formats
"""Whether this build has the one-file formats (write_asset, plan_asset, asset_files)."""


# ---- Checking what the caller asks for ------------------------------------------------------

def _folder_prefix(folder: str) -> str:
    return folder if folder == "" or folder.endswith(("/", os.sep)) else folder + "/"


def _locate(path: StrPath, out: Optional[StrPath]) -> Tuple[str, str]:
    """The source and the prefix of the files written: a folder stands for its output.obj."""
    given = os.fsdecode(os.fspath(path))
    if os.path.isdir(given):
        prefix = _folder_prefix(given)
        source = prefix + _HOST_SOURCE_NAME
    else:
        source = given
        prefix = _folder_prefix(os.path.dirname(given))
    if out is not None:
        folder = os.fsdecode(os.fspath(out))
        if folder == "":
            raise ValueError("out is a folder's name, not an empty string")
        prefix = _folder_prefix(folder)
    return source, prefix


def _make_folder(out: Optional[StrPath]) -> None:
    if out is not None:
        os.makedirs(os.fspath(out), exist_ok=True)


def _checked_names(names: str, *, for_parts: bool) -> str:
    if not isinstance(names, str):
        raise TypeError(f"names is a str, not {type(names).__name__}")
    if names in _SCHEMES:
        return _PART_TEMPLATES[names] if for_parts else names
    if "<" not in names:
        raise ValueError(f"names takes udim, uv, uvtile or a template with <UDIM>, <u>, <v>, <U>, <V>, "
                         f"<uvtile>, <UVTILE> or <name>, not {names!r}")
    if not for_parts and "<material>" in names:
        raise ValueError("<material> names the parts of one file (write_asset), not tile files")
    return names


def _mode(by: str, content: str) -> str:
    if by not in ("coordinates", "faces"):
        raise ValueError(f"by is 'faces' or 'coordinates', not {by!r}")
    if content == "materials":
        raise ValueError("one OBJ with a material per tile is write_asset(path, format='obj')")
    if content not in ("full", "faces"):
        raise ValueError(f"content is 'full' or 'faces', not {content!r}")
    if content == "faces":
        if by == "coordinates":
            raise ValueError("content='faces' keeps each face's coordinates with its face: it splits by faces, "
                             "not by='coordinates'")
        return "meshes"
    return by


def _count(name: str, value: int, least: int, most: int) -> int:
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{name} is an int, not {type(value).__name__}")
    if not least <= value <= most:
        raise ValueError(f"{name} is from {least} to {most}, not {value}")
    return value


def _threads(threads: Optional[int]) -> int:
    """0 lets the library choose."""
    return 0 if threads is None else _count("threads", threads, 1, _MOST_THREADS)


def _max_cut_tiles(cut: bool, max_cut_tiles: int) -> Optional[int]:
    _count("max_cut_tiles", max_cut_tiles, 0, 2**64 - 1)
    return max_cut_tiles if cut else None


def _progress(progress: Optional[Progress]) -> Optional[Progress]:
    if progress is not None and not callable(progress):
        raise TypeError("progress is a callable taking an Event")
    return progress


def _asset_format(format: str) -> str:
    if not has_formats:
        raise NotImplementedError("this build of quorvane has no one-file formats (it was built without nlohmann-json)")
    if format not in _FORMATS:
        raise ValueError(f"format is one of {', '.join(_FORMATS)}, not {format!r}")
    return format


# ---- The tile split -------------------------------------------------------------------------

def plan(path: StrPath, *, names: str = "udim", by: str = "faces", content: str = "full",
         offset: bool = False, cut: bool = False, max_cut_tiles: int = DEFAULT_MAX_CUT_TILES,
         out: Optional[StrPath] = None, threads: Optional[int] = None,
         progress: Optional[Progress] = None) -> Plan:
    """Say which tile files split() would write, writing nothing: `quorvane split --dry-run`.

    Takes the arguments of split() but sync; with cut=True the cut mesh is written and removed
    as soon as it is read, as for split.
    """
    source, prefix = _locate(path, out)
    return _native.plan(source, prefix, _checked_names(names, for_parts=False), _mode(by, content), offset,
                        _max_cut_tiles(cut, max_cut_tiles), _threads(threads), _progress(progress))


def split(path: StrPath, *, names: str = "udim", by: str = "faces", content: str = "full",
          offset: bool = False, cut: bool = False, max_cut_tiles: int = DEFAULT_MAX_CUT_TILES,
          out: Optional[StrPath] = None, threads: Optional[int] = None, sync: bool = False,
          dry_run: bool = False, progress: Optional[Progress] = None) -> Plan:
    """Write one OBJ file per occupied UV tile, as `quorvane split` does; return the Plan.

    path: a folder holding output.obj, or an OBJ file; tile files go beside it.

    names: "udim" (tile_1001.obj: 1001 + u + 10 v; tiles with u of 10 or more keep their u/v
        name), "uv" (tile_u0_v0.obj, from 0), "uvtile" (tile_u1_v1.obj, from 1), or a template
        with <UDIM>, <u> and <v> (from 0), <U> and <V> (from 1), <uvtile> (u0_v0), <UVTILE>
        (u1_v1) and <name> (the source's file name without .obj), such as "<name>.<UDIM>.obj".
        A template that could give two tiles one name raises BadTileNamesError.
    by: "faces" (a texture coordinate keeps its value in the files of the tiles whose faces use
        it; a face's tile holds the centre of its UV bounds) or "coordinates" (the plug-in's
        rule: a file for every tile a coordinate lies in, keeping the coordinates in it).
    content: "full" (each tile file a full copy of the mesh, other coordinates at (0, 0)) or
        "faces" (per-tile meshes: each file holds its tile's faces alone and the v, vt and vn
        lines they use, renumbered; what lies in no tile goes to tile_none.obj).
    offset: move each tile file's coordinates by (-u, -v) of its tile, into 0 to 1.
    cut: cut the faces that span tiles along the tile lines first (see cut()), into a
        temporary file removed as soon as it is read; Plan.cut says what the cut did.
    max_cut_tiles: with cut, a face whose UV box covers more tiles than this is left whole
        (0: no limit).
    out: write the tile files in this folder (made if missing) instead.
    threads: threads that scan the mesh and write its tile files (None: as many as pay for
        themselves, at most 8).
    sync: each tile file reaches the disk before it takes its name (about twice the time where
        the disk is the limit).
    dry_run: write nothing; as plan().
    progress: called on this thread with each Event of the split (the source opened, each tile
        file begun, how far the scan and the writing have come: Event.fraction), to draw a bar
        with. Progress events are merged while the callback is busy, so it never holds the work
        back. An exception it raises stops the split and is raised from here; raised on a tile
        file begun, that file is not written.

    Each tile file is written in full before it takes its name, so it is complete or absent.
    Raises quorvane.Error (a subclass for the cause; OSError's FileSystemError for the system's)
    on the first failure, its `partial` Plan naming the tile files completed before; Ctrl-C
    stops the split, keeps the files completed and raises KeyboardInterrupt.
    """
    if dry_run:
        return plan(path, names=names, by=by, content=content, offset=offset, cut=cut, max_cut_tiles=max_cut_tiles,
                    out=out, threads=threads, progress=progress)
    source, prefix = _locate(path, out)
    checked = (_checked_names(names, for_parts=False), _mode(by, content), offset, _max_cut_tiles(cut, max_cut_tiles),
               _threads(threads), sync, _progress(progress))
    _make_folder(out)
    return _native.split(source, prefix, *checked)


# ---- The face report ------------------------------------------------------------------------

def face_report(path: StrPath, *, list_limit: int = 0, threads: Optional[int] = None) -> FaceReport:
    """Judge every face by tile, writing nothing: `quorvane tiles`.

    A face is an "f" line, or an "l" line with texture indices. Its tile holds the centre of
    the bounding box of its texture coordinates; it spans tiles when one of them lies outside
    that tile's closed square. FaceReport.tiles counts, per tile, its coordinates, those on a
    tile line, its faces and those that span; findings lists the first list_limit faces that
    span tiles or are bad, by line. threads: threads reading the mesh in parts (None: the
    number of cores, at most 8, one for every 32 MiB).
    """
    source, _ = _locate(path, None)
    return _native.report_faces(source, _count("list_limit", list_limit, 0, 2**63 - 1), _threads(threads))


def check(path: StrPath, *, list_limit: int = 10, threads: Optional[int] = None) -> FaceReport:
    """The face report as a validator: `quorvane check`.

    FaceReport.clean is False when faces span tiles or are bad, or faces or coordinates lie
    outside tiles 0 to 511; findings lists the first list_limit such faces (10, as the tool
    shows). Findings are not failures: only what stops the reading raises.
    """
    return face_report(path, list_limit=list_limit, threads=threads)


# ---- The cut --------------------------------------------------------------------------------

def default_cut_path(path: StrPath) -> str:
    """Where cut() writes by default: "<name without .obj>.cut.obj" beside the source."""
    source, _ = _locate(path, None)
    return _native.default_cut_path(source)


def cut(path: StrPath, out: Optional[StrPath] = None, *, max_cut_tiles: int = DEFAULT_MAX_CUT_TILES,
        sync: bool = False) -> CutReport:
    """Write the mesh with every face that spans tiles cut along the tile lines: `quorvane cut`.

    Each face that spans tiles is replaced by its pieces along u = k and v = k, each in one
    tile's closed square; every face that uses a divided edge gets the same new corners, so a
    closed mesh stays closed. out: the cut mesh (default: default_cut_path(path)), complete or
    absent, never the source (OutputIsSourceError). A face whose texture outline is not convex
    or is degenerate, or whose UV box covers more than max_cut_tiles tiles (0: no limit), is
    left whole and counted. An element referring past the last line of its kind raises
    IndexPastLastError, writing nothing. Ctrl-C raises KeyboardInterrupt, writing nothing.
    """
    source, _ = _locate(path, None)
    target = _native.default_cut_path(source) if out is None else os.fsdecode(os.fspath(out))
    return _native.cut(source, target, _count("max_cut_tiles", max_cut_tiles, 0, 2**64 - 1), sync)


# ---- One-file assets ------------------------------------------------------------------------

def asset_files(path: StrPath, *, format: str = "glb", out: Optional[StrPath] = None) -> List[str]:
    """The files write_asset() writes for this format, the main one first."""
    source, prefix = _locate(path, out)
    return list(_native.asset_files(source, prefix, _asset_format(format)))


def _unit(unit: Optional[str], format: str) -> str:
    """The tool's --unit: USD's alone, as glTF's unit is the meter and OBJ has none."""
    if unit is None:
        return "m"
    if unit not in _UNITS:
        raise ValueError(f"unit is one of {', '.join(_UNITS)}, not {unit!r}")
    if format != "usda":
        raise ValueError("unit is for USD (format='usda'): glTF's unit is the meter, and OBJ has none")
    return unit


def _asset_arguments(path: StrPath, format: str, names: str, texture: Optional[str], offset: bool,
                     clip_corners: int, cut: bool, max_cut_tiles: int, unit: Optional[str],
                     out: Optional[StrPath]) -> tuple:
    source, prefix = _locate(path, out)
    if texture is not None and (not isinstance(texture, str) or texture == ""):
        raise ValueError("texture is a template, such as '<name>.<UDIM>.png'")
    return (source, prefix, _asset_format(format), _checked_names(names, for_parts=True), texture, offset,
            _count("clip_corners", clip_corners, 0, _MOST_CORNERS), _max_cut_tiles(cut, max_cut_tiles),
            _unit(unit, format))


def plan_asset(path: StrPath, *, format: str = "glb", names: str = "udim", texture: Optional[str] = None,
               offset: bool = False, clip_corners: int = 256, cut: bool = False,
               max_cut_tiles: int = DEFAULT_MAX_CUT_TILES, unit: Optional[str] = None,
               out: Optional[StrPath] = None) -> AssetReport:
    """Say what write_asset() would write, writing nothing: `quorvane split --format ... --dry-run`."""
    return _native.plan_asset(*_asset_arguments(path, format, names, texture, offset, clip_corners, cut,
                                                max_cut_tiles, unit, out))


def write_asset(path: StrPath, *, format: str = "glb", names: str = "udim", texture: Optional[str] = None,
                offset: bool = False, clip_corners: int = 256, cut: bool = False,
                max_cut_tiles: int = DEFAULT_MAX_CUT_TILES, unit: Optional[str] = None,
                out: Optional[StrPath] = None, sync: bool = False, dry_run: bool = False) -> AssetReport:
    """Write the mesh as one file with a part per tile: `quorvane split --format FORMAT`.

    format: "glb" (<name>.glb), "gltf" (<name>.gltf with <name>.bin), "usda" (<name>.usda), or
        "obj" (<name>.materials.obj with <name>.materials.mtl: `--content materials`). A part is
        a glTF primitive, a USD GeomSubset or an OBJ usemtl, with a material of its name.
    names: the parts' names: "udim" ("<name>_<UDIM>"), "uv" ("<name>_<uvtile>"), "uvtile"
        ("<name>_<UVTILE>"), or a template, where <material> is the face's usemtl name (so that
        "<material>_<UDIM>" keeps materials apart). Untextured faces and those outside the
        tiles make a part of their own ("none" for each tile token).
    texture: each part's texture file name, a template such as "<name>.<UDIM>.png".
    offset: each face's texture coordinates moved by (-u, -v) of its tile, into 0 to 1.
    clip_corners: glTF: a face that is not convex is ear clipped up to this many corners, and
        fanned above.
    cut, max_cut_tiles: the faces cut along the tile lines first, as for split().
    unit: USD: the length one unit of the coordinates stands for, written as the layer's
        metersPerUnit: "m" (the default, as glTF's), "cm", "mm", "in" or "ft". The coordinates
        are written as they are. Only with format="usda".
    out: write in this folder (made if missing) instead of beside the source.
    sync: the files reach the disk before they take their names.
    dry_run: write nothing; as plan_asset().

    Each file is complete or absent. A mesh without a face gives a report with no part, and no
    file. Raises quorvane.Error as split() does; Ctrl-C raises KeyboardInterrupt.
    """
    arguments = _asset_arguments(path, format, names, texture, offset, clip_corners, cut, max_cut_tiles, unit, out)
    if dry_run:
        return _native.plan_asset(*arguments)
    _make_folder(out)
    return _native.write_asset(*arguments, sync)


# ---- A mesh in memory ----------------------------------------------------------------------

def _flat(values: Iterable[Any]) -> List[Any]:
    """Numbers, or sequences of numbers (one per vertex or corner), as one flat list."""
    flat: List[Any] = []
    for item in values:
        if isinstance(item, numbers.Number):
            flat.append(item)
        else:
            flat.extend(item)
    return flat


def _floats(name: str, values: Any) -> Any:
    if numpy is not None and hasattr(values, "__array__"):
        return numpy.ascontiguousarray(values, dtype=numpy.float32).reshape(-1)
    try:
        return array.array("f", _flat(values))
    except TypeError:
        raise TypeError(f"{name} holds numbers, or sequences of numbers") from None


def _indices(name: str, values: Any) -> Any:
    if numpy is not None and hasattr(values, "__array__"):
        given = numpy.asarray(values)
        if given.size and (not numpy.issubdtype(given.dtype, numpy.integer) or given.min() < 0 or given.max() > 0xFFFFFFFF):
            raise ValueError(f"{name} holds whole numbers from 0 to 4294967295")
        return numpy.ascontiguousarray(given, dtype=numpy.uint32).reshape(-1)
    try:
        return array.array("I", _flat(values))
    except (TypeError, OverflowError):
        raise ValueError(f"{name} holds whole numbers from 0 to 4294967295") from None


def _mesh_buffers(positions: Any, uvs: Any, face_sizes: Any, corner_vertices: Any) -> tuple:
    return (_floats("positions", positions), _floats("uvs", uvs), _indices("face_sizes", face_sizes),
            _indices("corner_vertices", [] if corner_vertices is None else corner_vertices))


def face_report_arrays(positions: Any, uvs: Any, face_sizes: Any, corner_vertices: Any = None, *,
                       list_limit: int = 0, threads: Optional[int] = None) -> FaceReport:
    """face_report() of a mesh given as arrays, as a host holds its live mesh: no file.

    positions: x, y, z of each vertex; uvs: u, v of each face corner, face after face;
    face_sizes: the corners of each face; corner_vertices: each corner's vertex (from 0), or None
    where each corner has a vertex of its own, in order. Each may be a numpy array or a sequence
    (flat, or of tuples). The answers are those of the same mesh written as an OBJ file of its
    vertices, a texture coordinate per corner and its faces: coordinates are counted per
    corner; a finding's face is its index. Arrays that do not fit together raise
    FileSystemError (EINVAL) naming "mesh in memory".
    """
    buffers = _mesh_buffers(positions, uvs, face_sizes, corner_vertices)
    return _native.report_arrays(*buffers, _count("list_limit", list_limit, 0, 2**63 - 1), _threads(threads))


def cut_arrays(positions: Any, uvs: Any, face_sizes: Any, out: StrPath, corner_vertices: Any = None, *,
               max_cut_tiles: int = DEFAULT_MAX_CUT_TILES, sync: bool = False) -> CutReport:
    """cut() of a mesh given as arrays (see face_report_arrays), the cut mesh written to out."""
    buffers = _mesh_buffers(positions, uvs, face_sizes, corner_vertices)
    return _native.cut_arrays(*buffers, os.fsdecode(os.fspath(out)), _count("max_cut_tiles", max_cut_tiles, 0, 2**64 - 1),
                              sync)


# ---- Names ----------------------------------------------------------------------------------

def clean_name(name: str) -> str:
    """The name with each of \\ / * ? : < > " | replaced by "_", as `quorvane clean-name`."""
    return _native.clean_name(name)
