import os
from typing import Any, Callable, List, Optional, Union

from ._errors import BadElementError as BadElementError
from ._errors import BadTileNamesError as BadTileNamesError
from ._errors import Error as Error
from ._errors import FileSystemError as FileSystemError
from ._errors import IndexPastLastError as IndexPastLastError
from ._errors import NameTakenError as NameTakenError
from ._errors import NotRegularFileError as NotRegularFileError
from ._errors import OutputIsSourceError as OutputIsSourceError
from ._errors import SourceChangedError as SourceChangedError
from ._errors import StoppedError as StoppedError
from ._errors import TileNameIsSourceError as TileNameIsSourceError
from ._errors import TooManyElementsError as TooManyElementsError
from ._types import AssetPart as AssetPart
from ._types import AssetReport as AssetReport
from ._types import CutReport as CutReport
from ._types import ElementProblem as ElementProblem
from ._types import Event as Event
from ._types import FaceReport as FaceReport
from ._types import ListedFace as ListedFace
from ._types import Plan as Plan
from ._types import Tile as Tile
from ._types import TileCounts as TileCounts
from ._types import TileFile as TileFile

__version__: str
__all__ = [
    "AssetPart", "AssetReport", "BadElementError", "BadTileNamesError", "CutReport", "DEFAULT_MAX_CUT_TILES",
    "ElementProblem", "Error", "Event", "FaceReport", "FileSystemError", "IndexPastLastError", "ListedFace",
    "NameTakenError", "NotRegularFileError", "OutputIsSourceError", "Plan", "SourceChangedError",
    "StoppedError", "Tile", "TileCounts", "TileFile", "TileNameIsSourceError", "TooManyElementsError",
    "asset_files", "check", "clean_name", "cut", "cut_arrays", "default_cut_path", "face_report",
    "face_report_arrays", "has_formats", "plan",
    "plan_asset", "split", "write_asset",
]
has_formats: bool
DEFAULT_MAX_CUT_TILES: int

StrPath = Union[str, os.PathLike[str]]
Progress = Callable[[Event], object]

def plan(path: StrPath, *, names: str = ..., by: str = ..., content: str = ..., offset: bool = ..., cut: bool = ...,
         max_cut_tiles: int = ..., out: Optional[StrPath] = ..., threads: Optional[int] = ...,
         progress: Optional[Progress] = ...) -> Plan: ...
def split(path: StrPath, *, names: str = ..., by: str = ..., content: str = ..., offset: bool = ..., cut: bool = ...,
          max_cut_tiles: int = ..., out: Optional[StrPath] = ..., threads: Optional[int] = ..., sync: bool = ...,
          dry_run: bool = ..., progress: Optional[Progress] = ...) -> Plan: ...
def face_report(path: StrPath, *, list_limit: int = ..., threads: Optional[int] = ...) -> FaceReport: ...
def check(path: StrPath, *, list_limit: int = ..., threads: Optional[int] = ...) -> FaceReport: ...
def default_cut_path(path: StrPath) -> str: ...
def cut(path: StrPath, out: Optional[StrPath] = ..., *, max_cut_tiles: int = ..., sync: bool = ...) -> CutReport: ...
def asset_files(path: StrPath, *, format: str = ..., out: Optional[StrPath] = ...) -> List[str]: ...
def plan_asset(path: StrPath, *, format: str = ..., names: str = ..., texture: Optional[str] = ..., offset: bool = ...,
               clip_corners: int = ..., cut: bool = ..., max_cut_tiles: int = ..., unit: Optional[str] = ...,
               out: Optional[StrPath] = ...) -> AssetReport: ...
def write_asset(path: StrPath, *, format: str = ..., names: str = ..., texture: Optional[str] = ...,
                offset: bool = ..., clip_corners: int = ..., cut: bool = ..., max_cut_tiles: int = ...,
                unit: Optional[str] = ..., out: Optional[StrPath] = ..., sync: bool = ...,
                dry_run: bool = ...) -> AssetReport: ...
def face_report_arrays(positions: Any, uvs: Any, face_sizes: Any, corner_vertices: Any = ..., *,
                       list_limit: int = ..., threads: Optional[int] = ...) -> FaceReport: ...
def cut_arrays(positions: Any, uvs: Any, face_sizes: Any, out: StrPath, corner_vertices: Any = ..., *,
               max_cut_tiles: int = ..., sync: bool = ...) -> CutReport: ...
def clean_name(name: str) -> str: ...
