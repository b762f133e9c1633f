"""The plain objects quorvane's calls give: tiles, tile files, reports and events."""

from __future__ import annotations

import dataclasses
import typing
from dataclasses import dataclass
from typing import List, Optional, Tuple

# Tiles 0 to 511 on each axis are handled; this one past the grid holds what lies in no tile
# (per-tile meshes' "none" file, and one-file assets' part of untextured faces).
TILES_PER_AXIS = 512


class Tile(typing.NamedTuple):
    """A UV tile: the unit square [u, u+1) x [v, v+1) of texture space."""

    u: int
    v: int

    @property
    def udim(self) -> Optional[int]:
        """1001 + u + 10 v, or None where the tile has no UDIM number (u of 10 or more)."""
        if 0 <= self.u < 10 and 0 <= self.v < TILES_PER_AXIS:
            return 1001 + self.u + 10 * self.v
        return None

    @property
    def label(self) -> str:
        """As file names give the tile: "1001", "u10_v0", or "none" for what lies in no tile."""
        if (self.u, self.v) == (TILES_PER_AXIS, 0):
            return "none"
        number = self.udim
        return str(number) if number is not None else f"u{self.u}_v{self.v}"


@dataclass(frozen=True)
class TileFile:
    """A tile file of a split: its tile, its path, the texture coordinates lying in the tile, and
    whether the split completed it (a plan writes nothing)."""

    tile: Tile
    path: str
    coordinates: int
    written: bool


@dataclass(frozen=True)
class CutReport:
    """What a cut did (see quorvane.cut)."""

    faces_cut: int
    pieces: int
    faces_widened: int
    faces_left_whole: int
    faces_over_limit: int
    lines_cut: int
    places_not_shared: int
    vertices_added: int
    coordinates_added: int
    normals_added: int


@dataclass(frozen=True)
class Plan:
    """The tile files of a split, by u then v: those it would write (plan) or wrote (split)."""

    files: List[TileFile]
    coordinates_outside: int
    cut: Optional[CutReport] = None  # with cut=True: what the cut did

    @property
    def written(self) -> List[str]:
        """The paths of the tile files completed, in order."""
        return [file.path for file in self.files if file.written]


@dataclass(frozen=True)
class ElementProblem:
    """What is wrong with a face, line or point: kind is one of "unreadable_corner",
    "no_corners", "too_many_corners", "mixed_corners", "index_zero", "index_before_first" and
    "index_past_last"; for the index problems, `of` says which index ("texture_coordinate",
    "vertex" or "normal"), index is as the source writes it, and count (past the last) how many
    lines of its kind there are."""

    kind: str
    of: str
    index: int
    count: int


@dataclass(frozen=True)
class ListedFace:
    """A face worth showing: kind "spanning" (it reaches over a tile line) or "bad" (it cannot
    be judged: see problem). Its first 16 texture coordinates, and how many corners it has. For
    a mesh given as arrays, face is its index (from 0), and line that of its text."""

    kind: str
    line: int
    problem: Optional[ElementProblem]
    tiles: List[Tile]
    coordinates: List[Tuple[float, float]]
    corners: int
    face: Optional[int] = None


@dataclass(frozen=True)
class TileCounts:
    """One tile's counts in a face report."""

    coordinates: int  # texture coordinates lying in the tile
    on_border: int  # of those, on a tile line
    faces: int  # faces whose tile it is
    spanning_faces: int  # of those, faces reaching outside its square


@dataclass(frozen=True)
class FaceReport:
    """The faces of a mesh judged by tile: counts per tile (keyed by Tile, by u then v), the
    totals, and the first faces that span tiles or are bad (findings)."""

    tiles: dict[Tile, TileCounts]
    coordinates: int
    coordinates_outside: int
    coordinates_on_border: int
    faces: int
    spanning_faces: int
    bad_faces: int
    untextured_faces: int
    faces_outside: int
    findings: List[ListedFace] = dataclasses.field(default_factory=list)

    @property
    def clean(self) -> bool:
        """No face spans tiles, and no face or coordinate is bad or outside tiles 0 to 511: what
        `quorvane check` passes."""
        return (self.spanning_faces == 0 and self.bad_faces == 0 and self.faces_outside == 0
                and self.coordinates_outside == 0)


@dataclass(frozen=True)
class AssetPart:
    """A part of a one-file asset: its name, the material and tile it is named after, its texture
    file's name (or ""), and its faces."""

    name: str
    material: str
    tile: Tile
    texture: str
    faces: int


@dataclass(frozen=True)
class AssetReport:
    """A one-file asset: its files (the main one first) and parts, and what was left out."""

    files: List[str]
    parts: List[AssetPart]
    faces_ear_clipped: int
    faces_fanned_unclipped: int
    faces_not_finite: int
    faces_left_out: int
    lines_and_points_left_out: int
    unused_lines_left_out: int
    cut: Optional[CutReport] = None  # with cut=True: what the cut did


@dataclass(frozen=True)
class Event:
    """What a split tells its progress callback, on the calling thread. kind is
    "source_opened" (path), "coordinates_outside" (count), "tile_file_started" (path),
    "scanning" (bytes_done of bytes_total) or "writing" (bytes_done of bytes_total, for tiles
    first_tile to last_tile, counted from 1, of tile_count)."""

    kind: str
    path: str = ""
    count: int = 0
    bytes_done: int = 0
    bytes_total: int = 0
    first_tile: int = 0
    last_tile: int = 0
    tile_count: int = 0

    @property
    def fraction(self) -> Optional[float]:
        """For "scanning" and "writing": how far the pass has come, 0 to 1; else None."""
        if self.kind not in ("scanning", "writing") or self.bytes_total == 0:
            return None
        return self.bytes_done / self.bytes_total
