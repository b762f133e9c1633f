"""How calls run: Ctrl-C stops them leaving only complete files, progress reaches a callback on
the calling thread, the interpreter's lock is free while the library works, and calls from
several threads at once give what each gives alone."""

from __future__ import annotations

import os
import pathlib
import signal
import threading
from typing import List

import pytest

import quorvane
from conftest import files_in, quad_grid_obj, run_tool

TILES_U, TILES_V = 10, 7  # 70 tiles: more than one pass of 64 files


def many_tiles_mesh(path: pathlib.Path, repeats: int) -> pathlib.Path:
    """Texture coordinates alone, one in each of 70 tiles, repeated: every tile file of a full
    copy has the source's size, as each line is rewritten to as many characters."""
    block = "".join(f"vt {u + 0.5:.6f} {v + 0.5:.6f}\n" for u in range(TILES_U) for v in range(TILES_V))
    path.write_text(block * repeats)
    return path


def test_ctrl_c_stops_a_split_keeping_only_complete_tile_files(tmp_path: pathlib.Path) -> None:
    source = many_tiles_mesh(tmp_path / "mesh.obj", repeats=12_000)  # 70 copies of 17 MB unless stopped
    scanning = threading.Event()

    def interrupt_once_scanning() -> None:
        scanning.wait(30)
        threading.Event().wait(0.05)  # the caller back in its wait, off the lock
        os.kill(os.getpid(), signal.SIGINT)

    interrupter = threading.Thread(target=interrupt_once_scanning)
    interrupter.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            quorvane.split(source, progress=lambda event: event.kind == "scanning" and scanning.set())
    finally:
        interrupter.join()

    left = set(files_in(tmp_path)) - {"mesh.obj"}
    assert all(name.startswith("tile_") and name.endswith(".obj") for name in left), left
    assert len(left) < TILES_U * TILES_V  # stopped, not finished
    size = source.stat().st_size
    assert all((tmp_path / name).stat().st_size == size for name in left)


def test_progress_reaches_the_callback_on_the_calling_thread_in_order(tmp_path: pathlib.Path) -> None:
    source = many_tiles_mesh(tmp_path / "mesh.obj", repeats=200)
    events: List[quorvane.Event] = []
    threads = set()

    def record(event: quorvane.Event) -> None:
        events.append(event)
        threads.add(threading.get_ident())

    plan = quorvane.split(source, progress=record)

    assert threads == {threading.get_ident()}
    kinds = [event.kind for event in events]
    assert kinds[0] == "source_opened" and events[0].path == str(source)
    started = [event.path for event in events if event.kind == "tile_file_started"]
    assert started == [file.path for file in plan.files] and len(started) == 70
    assert kinds.index("scanning") < kinds.index("tile_file_started")
    writing = [event for event in events if event.kind == "writing"]
    assert writing and writing[-1].bytes_done == writing[-1].bytes_total == source.stat().st_size
    assert {(event.first_tile, event.last_tile, event.tile_count) for event in writing} == {(1, 64, 70), (65, 70, 70)}
    assert all(0.0 <= event.fraction <= 1.0 for event in writing)


def test_an_exception_on_a_tile_file_begun_stops_before_that_file(tmp_path: pathlib.Path) -> None:
    source = tmp_path / "mesh.obj"
    source.write_text(quad_grid_obj(3, 1, 2))

    class Refused(Exception):
        pass

    def refuse(event: quorvane.Event) -> None:
        if event.kind == "tile_file_started":
            raise Refused(event.path)

    with pytest.raises(Refused):
        quorvane.split(source, progress=refuse)
    assert sorted(os.listdir(tmp_path)) == ["mesh.obj"]


def test_the_lock_is_free_while_the_library_works(tmp_path: pathlib.Path) -> None:
    source = many_tiles_mesh(tmp_path / "mesh.obj", repeats=3_000)
    out = tmp_path / "tiles"
    started = threading.Event()
    done = threading.Event()
    turns_while_working = 0

    def work() -> None:
        def note(event: quorvane.Event) -> None:
            started.set()
        try:
            quorvane.split(source, out=out, progress=note)
        finally:
            done.set()

    worker = threading.Thread(target=work)
    worker.start()
    started.wait(30)
    while not done.is_set():
        turns_while_working += 1  # pure Python: runs only while the worker's thread lets go of the lock
    worker.join()

    assert len(os.listdir(out)) == 70
    assert turns_while_working > 10_000


def test_calls_from_several_threads_at_once_give_what_each_gives_alone(tmp_path: pathlib.Path) -> None:
    meshes = []
    for k in range(4):
        folder = tmp_path / f"mesh{k}"
        folder.mkdir()
        (folder / "output.obj").write_text(quad_grid_obj(3 + k, 2, 40, span=0.15 * (k + 1)))
        meshes.append(folder)
    expected_reports = [quorvane.face_report(folder, list_limit=5) for folder in meshes]
    results: dict = {}

    def work(k: int) -> None:
        folder = meshes[k]
        results[k] = (quorvane.split(folder, out=folder / "split", threads=2, content="faces", cut=True),
                      quorvane.face_report(folder, list_limit=5, threads=3),
                      quorvane.cut(folder, folder / "cut.obj"))

    workers = [threading.Thread(target=work, args=(k,)) for k in range(4) for _ in range(1)]
    for worker in workers:
        worker.start()
    for worker in workers:
        worker.join()

    for k, folder in enumerate(meshes):
        plan, report, _ = results[k]
        assert report == expected_reports[k]
        run_tool("split", str(folder), "--content", "faces", "--cut", "--out", str(tmp_path / f"tool{k}"))
        assert files_in(folder / "split") == files_in(tmp_path / f"tool{k}")
        assert all(file.written for file in plan.files)
        run_tool("cut", str(folder), "--out", str(tmp_path / f"tool{k}.cut.obj"))
        assert (folder / "cut.obj").read_bytes() == (tmp_path / f"tool{k}.cut.obj").read_bytes()
