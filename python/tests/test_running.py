"""How calls run: Ctrl-C stops them leaving only complete files, progress reaches a callback on
the calling thread, the interpreter's lock is free while the library works, and calls from
several threads at once give what each gives alone."""

from __future__ import annotations

import os
import pathlib
import signal
import threading
import time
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


def wait_until_open(path: pathlib.Path, timeout: float = 30.0) -> bool:
    """Whether this process opened the file within the timeout: the library is at work on it."""
    target = os.path.realpath(path)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for descriptor in os.listdir("/proc/self/fd"):
            try:
                if os.readlink(f"/proc/self/fd/{descriptor}") == target:
                    return True
            except OSError:
                pass  # closed meanwhile
        time.sleep(0.001)
    return False


def interrupt_once_open(source: pathlib.Path) -> threading.Thread:
    """Sends SIGINT to this process a moment after the library opens the source. No Python code
    runs on the calling thread meanwhile (no progress callback), so only the module's own look
    at the signals can stop the call."""
    def interrupt() -> None:
        if wait_until_open(source):
            time.sleep(0.03)
            os.kill(os.getpid(), signal.SIGINT)

    interrupter = threading.Thread(target=interrupt)
    interrupter.start()
    return interrupter


CALLS_TO_INTERRUPT = [
    ("split", lambda source: quorvane.split(source)),
    ("split with the cut first", lambda source: quorvane.split(source, cut=True, threads=2)),
    ("cut", lambda source: quorvane.cut(source)),
]


@pytest.mark.skipif(not os.path.isdir("/proc/self/fd"), reason="needs /proc to see the source open")
@pytest.mark.parametrize("name,call", CALLS_TO_INTERRUPT, ids=[name for name, _ in CALLS_TO_INTERRUPT])
def test_ctrl_c_stops_the_call_keeping_only_complete_files(tmp_path: pathlib.Path, name: str, call) -> None:
    # 70 tile files of 43 MB each unless stopped: seconds of work, stopped after milliseconds.
    source = many_tiles_mesh(tmp_path / "mesh.obj", repeats=30_000)
    size = source.stat().st_size
    interrupter = interrupt_once_open(source)
    try:
        with pytest.raises(KeyboardInterrupt):
            call(source)
    finally:
        interrupter.join()

    left = set(files_in(tmp_path)) - {"mesh.obj"}
    assert all(file.startswith("tile_") and file.endswith(".obj") for file in left), left
    assert len(left) < TILES_U * TILES_V  # stopped, not finished
    assert all((tmp_path / file).stat().st_size == size for file in left)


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
    source = many_tiles_mesh(tmp_path / "mesh.obj", repeats=200)  # two passes: 64 tile files, then 6

    class Refused(Exception):
        pass

    begun: List[str] = []

    def refuse_the_65th(event: quorvane.Event) -> None:
        if event.kind == "tile_file_started":
            begun.append(event.path)
            if len(begun) == 65:
                raise Refused(event.path)

    with pytest.raises(Refused) as raised:
        quorvane.split(source, progress=refuse_the_65th)

    left = sorted(set(files_in(tmp_path)) - {"mesh.obj"})
    assert left == sorted(os.path.basename(path) for path in begun[:64])
    assert str(raised.value) == begun[64]


def spin_rate(seconds: float) -> float:
    """Turns a second of a pure Python loop on another thread, while this one sleeps."""
    turns = 0
    stopping = threading.Event()

    def spin() -> None:
        nonlocal turns
        while not stopping.is_set():
            turns += 1

    spinner = threading.Thread(target=spin)
    spinner.start()
    time.sleep(seconds)
    stopping.set()
    spinner.join()
    return turns / seconds


def test_the_lock_is_free_while_the_library_works(tmp_path: pathlib.Path) -> None:
    source = many_tiles_mesh(tmp_path / "mesh.obj", repeats=30_000)  # 43 MB to read four times and copy
    alone = spin_rate(0.2)
    turns = 0
    stopping = threading.Event()

    def spin() -> None:
        nonlocal turns
        while not stopping.is_set():
            turns += 1  # pure Python: runs only while the calling thread lets go of the lock

    spinner = threading.Thread(target=spin)
    spinner.start()
    try:
        before, started = turns, time.monotonic()
        quorvane.cut(source, tmp_path / "cut.obj")
        turns_while_working, seconds = turns - before, time.monotonic() - started
    finally:
        stopping.set()
        spinner.join()

    # The loop ran for most of the call, at about its own pace; holding the lock, the call would
    # let it run only while its Python half waits on the system, a few switch intervals.
    assert (tmp_path / "cut.obj").stat().st_size == source.stat().st_size
    assert seconds > 0.1
    assert turns_while_working > 0.15 * alone * seconds  # measured: about 0.5 free, 0.03 held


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
