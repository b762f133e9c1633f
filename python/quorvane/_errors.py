"""quorvane's exceptions: one Error, with a subclass for each cause a caller may act on."""

from __future__ import annotations

import errno as errno_codes
import os
from typing import Any, Dict, Optional, Type, Union

from ._types import ElementProblem


class Error(Exception):
    """A call of quorvane failed.

    step: "open_source", "read_source", "create_output" or "write_output".
    path: the file the step was done to.
    code: the library's cause ("not_regular_file", "source_changed", "stopped", "bad_element",
        "too_many_elements", "bad_tile_names", "tile_name_is_source", "name_taken",
        "output_is_source", "index_past_last"), or for the system's causes the errno name
        ("ENOENT", ...), with errno set.
    line: where in the source, when the cause is in its text; 0 otherwise.
    problem: for bad_element and index_past_last, what is wrong on that line.
    cut_mesh: path is the temporary cut mesh of a call with cut=True.
    partial: what the call got done before it failed (a split's Plan names the tile files it
        completed), or None.
    """

    def __init__(self, message: str, *, step: str, path: str, code: str, line: int = 0,
                 problem: Optional[ElementProblem] = None, cut_mesh: bool = False,
                 partial: Any = None) -> None:
        super().__init__(message)
        self.step = step
        self.path = path
        self.code = code
        self.line = line
        self.problem = problem
        self.cut_mesh = cut_mesh
        self.partial = partial


class NotRegularFileError(Error):
    """A pipe, a device, a socket, a folder or a link where a file is read or written."""


class SourceChangedError(Error):
    """The source's size or modification time changed while it was read."""


class StoppedError(Error):
    """The work was asked to stop."""


class BadElementError(Error):
    """A face, line or point cannot be read or split into tile meshes (see line, problem)."""


class TooManyElementsError(Error):
    """A tile mesh would hold more lines of a kind than can be numbered."""


class BadTileNamesError(Error, ValueError):
    """The names would give two tiles one file, or a file outside the folder."""


class TileNameIsSourceError(Error, ValueError):
    """A tile's file would be the source itself."""


class NameTakenError(Error):
    """The name is kept for another file."""


class OutputIsSourceError(Error, ValueError):
    """The file to write is the source itself."""


class IndexPastLastError(Error):
    """The cut: an element refers past the last line of a kind, where added lines would go."""


class FileSystemError(Error, OSError):
    """The system refused: errno, strerror and filename are set as for OSError."""

    def __init__(self, message: str, *, number: int, **fields: Any) -> None:
        Error.__init__(self, message, **fields)
        self.errno = number
        self.strerror = os.strerror(number)
        self.filename = fields["path"]


_LIBRARY_CAUSES: Dict[str, Type[Error]] = {
    "not_regular_file": NotRegularFileError,
    "source_changed": SourceChangedError,
    "stopped": StoppedError,
    "bad_element": BadElementError,
    "too_many_elements": TooManyElementsError,
    "bad_tile_names": BadTileNamesError,
    "tile_name_is_source": TileNameIsSourceError,
    "name_taken": NameTakenError,
    "output_is_source": OutputIsSourceError,
    "index_past_last": IndexPastLastError,
}

_CAUSE_WORDS = {
    "not_regular_file": "not a regular file: a link, a pipe, a device or a socket is never replaced",
    "source_changed": "the file changed while it was read",
    "stopped": "stopped",
    "bad_element": "a face, line or point cannot be read or split into tile meshes",
    "too_many_elements": "a tile mesh would hold more lines of a kind than can be numbered",
    "bad_tile_names": "the names would give two tiles one file, or a file outside the folder",
    "tile_name_is_source": "a tile file would replace the source",
    "name_taken": "the name is kept for another file",
    "output_is_source": "the file to write is the source",
    "index_past_last": "a face, line or point refers past the last line of its kind, "
                       "where the lines a cut adds would go",
}

_STEP_WORDS = {
    "open_source": "cannot open",
    "read_source": "cannot read",
    "create_output": "cannot create",
    "write_output": "cannot write",
}

_PROBLEM_OF_WORDS = {"texture_coordinate": "texture", "vertex": "vertex", "normal": "normal"}


def _problem_words(problem: ElementProblem) -> str:
    kind = problem.kind
    if kind.startswith("index_"):
        index = f"{_PROBLEM_OF_WORDS.get(problem.of, problem.of)} index {problem.index}"
        if kind == "index_zero":
            return f"{index} is 0"
        if kind == "index_before_first":
            return f"{index} before the first line of its kind"
        return f"{index} past the last line of its kind ({problem.count})"
    return kind.replace("_", " ")


def _message(step: str, path: str, cause_words: str, line: int, problem: Optional[ElementProblem],
             cut_mesh: bool) -> str:
    what = "the cut mesh " if cut_mesh else ""
    text = f"{_STEP_WORDS.get(step, step)} {what}{path}: {cause_words}"
    if line:
        text += f" (line {line}" + (f": {_problem_words(problem)}" if problem else "") + ")"
    return text


def error_from_library(*, step: str, path: str, cause: Union[str, int], line: int,
                       problem: Optional[ElementProblem], cut_mesh: bool, partial: Any) -> Error:
    """The exception for a failure the library reports: the one place that picks its class."""
    fields: Dict[str, Any] = dict(step=step, path=path, line=line, problem=problem, cut_mesh=cut_mesh,
                                  partial=partial)
    if isinstance(cause, str):
        message = _message(step, path, _CAUSE_WORDS.get(cause, cause), line, problem, cut_mesh)
        return _LIBRARY_CAUSES.get(cause, Error)(message, code=cause, **fields)
    message = _message(step, path, os.strerror(cause), line, problem, cut_mesh)
    code = errno_codes.errorcode.get(cause, str(cause))
    return FileSystemError(message, number=cause, code=code, **fields)
