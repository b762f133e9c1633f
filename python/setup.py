"""Builds the native half of quorvane with the project's CMake, so that `pip install` makes the
same module as a CMake build with QUORVANE_BUILD_PYTHON=ON."""

from __future__ import annotations

import os
import pathlib
import re
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = pathlib.Path(__file__).resolve().parent
PROJECT = HERE.parent


def project_version() -> str:
    """The version, written once: the project's in CMakeLists.txt."""
    found = re.search(r"project\(Quorvane VERSION ([0-9.]+)", (PROJECT / "CMakeLists.txt").read_text())
    if found is None:
        raise RuntimeError("CMakeLists.txt gives no project version")
    return found.group(1)


class CMakeBuild(build_ext):
    """Configures the project for the module alone (no tool, no tests) with this interpreter,
    builds the module's target and puts the module where setuptools packs it."""

    def build_extension(self, ext: Extension) -> None:
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        subprocess.run(["cmake", "-S", str(PROJECT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                        "-DQUORVANE_BUILD_TOOL=OFF", "-DQUORVANE_BUILD_PYTHON=ON",
                        f"-DPython3_EXECUTABLE={sys.executable}"], check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 1))
        subprocess.run(["cmake", "--build", str(build), "--target", "quorvane_python", "--parallel", jobs], check=True)
        built = next((build / "python" / "quorvane").glob("_native*"))
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(version=project_version(), ext_modules=[Extension("quorvane._native", sources=[])],
      cmdclass={"build_ext": CMakeBuild})
