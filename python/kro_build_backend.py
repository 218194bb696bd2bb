"""The build backend of `pip install .` and `python3 -m build --wheel`.

setuptools (Debian's python3-setuptools) makes the distribution, with the
metadata of pyproject.toml's [project] table, and the wheel (python3-wheel);
the module itself is built by CMake, as every other build of it, for the
interpreter that runs the build, and installed into the wheel by CMake's
install of the "python" component: the module, its stub kro.pyi and the stub
package kro-stubs (where mypy looks for a single-file module's types). No
package index is needed: with Debian's packages installed,

    /usr/bin/python3 -m pip install --no-build-isolation .
    /usr/bin/python3 -m build --no-isolation --wheel

work offline. The CMake build lies in build/pip/ of the source tree; its jobs
are CMAKE_BUILD_PARALLEL_LEVEL, else one per CPU this process may use.
Extra CMake options (a compiler, say) come from the environment variable
KRO_CMAKE_ARGS, split as a shell splits them.
"""
import os
import re
import shlex
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools import build_meta as _setuptools_backend
from setuptools.command.build_ext import build_ext

SOURCE_DIR = Path(__file__).resolve().parents[1]
BUILD_BASE = "build/pip"


def _project_version():
    """The project's version, as CMakeLists.txt's project() states it."""
    text = (SOURCE_DIR / "CMakeLists.txt").read_text()
    found = re.search(r"project\(\s*libkro_sw\s+VERSION\s+([0-9][0-9.]*)", text)
    if found is None:
        raise RuntimeError("CMakeLists.txt: no project(libkro_sw VERSION ...) found")
    return found.group(1)


def _jobs():
    if os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL"):
        return []
    try:
        count = len(os.sched_getaffinity(0))
    except AttributeError:
        count = os.cpu_count() or 1
    return ["--parallel", str(count)]


class CMakeBuildExt(build_ext):
    """Builds the extension module "kro" with CMake and installs CMake's
    "python" component (module, stub, stub package) into the build directory
    setuptools puts into the wheel."""

    def build_extension(self, ext):
        build_dir = Path(self.build_temp).resolve() / "cmake"
        out_dir = Path(self.get_ext_fullpath(ext.name)).resolve().parent
        configure = [
            "cmake", "-S", str(SOURCE_DIR), "-B", str(build_dir),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DKRO_BUILD_PYTHON=ON",
            "-DKRO_BUILD_TESTS=OFF",
            f"-DPython3_EXECUTABLE={sys.executable}",
            # Relative to the install prefix, which is the wheel's root.
            "-DKRO_PYTHON_INSTALL_DIR=.",
        ]
        if shutil.which("ninja") and not (build_dir / "CMakeCache.txt").exists():
            configure += ["-G", "Ninja"]
        configure += shlex.split(os.environ.get("KRO_CMAKE_ARGS", ""))
        self._run(configure)
        self._run(["cmake", "--build", str(build_dir), "--target", "kro_python", *_jobs()])
        self._run(["cmake", "--install", str(build_dir), "--component", "python",
                   "--prefix", str(out_dir)])
        built = Path(self.get_ext_fullpath(ext.name))
        if not built.is_file():
            raise RuntimeError(f"CMake installed no {built.name} into {out_dir}")

    def _run(self, command):
        print(" ".join(shlex.quote(c) for c in command), flush=True)
        subprocess.run(command, check=True)


class _Backend(_setuptools_backend._BuildMetaBackend):
    """setuptools' backend with the setup() call of this project in place of
    a setup.py: its one extension module, built by CMake, and the version of
    CMakeLists.txt."""

    def run_setup(self, setup_script="setup.py"):
        # setuptools' own files (kro.egg-info) into the build directory too,
        # not the source tree.
        os.makedirs(BUILD_BASE, exist_ok=True)
        setup(
            version=_project_version(),
            py_modules=[],
            ext_modules=[Extension("kro", sources=[])],
            cmdclass={"build_ext": CMakeBuildExt},
            options={"build": {"build_base": BUILD_BASE}, "egg_info": {"egg_base": BUILD_BASE}},
        )


_BACKEND = _Backend()

get_requires_for_build_wheel = _BACKEND.get_requires_for_build_wheel
prepare_metadata_for_build_wheel = _BACKEND.prepare_metadata_for_build_wheel
build_wheel = _BACKEND.build_wheel
get_requires_for_build_sdist = _BACKEND.get_requires_for_build_sdist
build_sdist = _BACKEND.build_sdist
