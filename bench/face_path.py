#!/usr/bin/env python3
"""The face path's CPU time against a plain reading or copying of its source.

Whole processes, run in interleaved pairs (the yardstick, then the contender) pinned to two cores
with taskset; CPU time is user + system time from wait4 (microseconds), peak memory ru_maxrss.
Prints for each measure the median of the pairs' ratios, their range and the median times; with
--instructions, also the user-space instructions of one run of the face scan (valgrind's
callgrind, on the smaller mesh: for a figure that does not move with the machine's load).

    python3 bench/face_path.py QUORVANE MESH500 MESH100 [--pairs 5] [--cores 4,5] [--instructions]

MESH500 is a mesh of about 500 MB, MESH100 one of about 100 MB, each of quads in 10 tiles
(`quorvane_bench generate PATH BYTES 10 quads`). The source stays in the page cache (it is read
once before). Writes only under a temporary folder, removed at the end.
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import tempfile


def run(command, cores):
    """(CPU seconds, peak KiB) of one process."""
    full = ["taskset", "-c", cores] + command if cores else command
    with open(os.devnull, "wb") as null:
        process = subprocess.Popen(full, stdout=null, stderr=null)
        _, status, usage = os.wait4(process.pid, 0)
    if os.waitstatus_to_exitcode(status) not in (0, 3):
        raise SystemExit(f"failed: {' '.join(command)}")
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def pairs(name, yardstick, contender, count, cores, before=lambda: None):
    ratios, a_times, b_times = [], [], []
    for _ in range(count):
        before()
        a, _ = run(yardstick, cores)
        before()
        b, _ = run(contender, cores)
        a_times.append(a)
        b_times.append(b)
        ratios.append(b / a)
    print(f"{name:52} {statistics.median(ratios):6.2f} x ({min(ratios):.2f}-{max(ratios):.2f})  "
          f"CPU {statistics.median(b_times):.3f} s against {statistics.median(a_times):.3f} s", flush=True)


def callgrind_instructions(command):
    result = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"] + command,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    found = re.search(r"Collected : (\d+)", result.stderr)
    return int(found.group(1)) if found else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tool")
    parser.add_argument("mesh500")
    parser.add_argument("mesh100")
    parser.add_argument("--pairs", type=int, default=5)
    parser.add_argument("--cores", default="4,5")
    parser.add_argument("--instructions", action="store_true")
    options = parser.parse_args()
    tool = os.path.realpath(options.tool)
    mesh500 = os.path.realpath(options.mesh500)
    mesh100 = os.path.realpath(options.mesh100)
    work = tempfile.mkdtemp()
    try:
        for mesh in (mesh500, mesh100):
            run(["cat", mesh], None)
        model = subprocess.run(["grep", "-m1", "model name", "/proc/cpuinfo"], capture_output=True, text=True).stdout
        print(f"machine: {os.cpu_count()} cores, {model.split(':')[-1].strip()}, pinned to cores {options.cores}")
        print(f"tool: {tool}; {options.pairs} interleaved pairs, medians")
        cat = ["cat", mesh500]
        pairs("tiles --threads 1, 500 MB, against cat", cat, [tool, "tiles", mesh500, "--threads", "1"],
              options.pairs, options.cores)
        out = os.path.join(work, "out")
        copy = os.path.join(work, "copy.obj")

        def clean():
            shutil.rmtree(out, ignore_errors=True)
            if os.path.exists(copy):
                os.remove(copy)

        pairs("split --content faces --threads 1, 100 MB, against cp", ["cp", mesh100, copy],
              [tool, "split", mesh100, "--content", "faces", "--threads", "1", "--out", out], options.pairs,
              options.cores, clean)
        clean()
        one, eight = [], []
        for _ in range(3):
            one.append(run([tool, "tiles", mesh500, "--threads", "1"], None)[1])
            eight.append(run([tool, "tiles", mesh500, "--threads", "8"], None)[1])
        m1, m8 = statistics.median(one), statistics.median(eight)
        print(f"{'tiles 500 MB, peak memory, 8 threads / 1 thread':52} {m8 / m1:6.2f} x  "
              f"({m8 / 1024:.1f} MiB against {m1 / 1024:.1f} MiB, medians of 3, not pinned)")
        if options.instructions:
            count = callgrind_instructions([tool, "tiles", mesh100, "--threads", "1"])
            size = os.path.getsize(mesh100)
            print(f"{'tiles --threads 1, 100 MB, user instructions':52} {count / 1e9:.3f} G ({count / size:.2f} a byte)")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
