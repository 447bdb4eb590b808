"""The build backend (PEP 517) of the ztrobot package: the project's own CMake build makes
the module and the libraries it needs, and this file packs them into a wheel.

    pip install --no-build-isolation .          # from a checkout, into the active environment
    pip wheel --no-build-isolation --no-deps -w dist .

It needs only what scripts/setup.sh installs (CMake, a compiler, pybind11, the libraries'
development files) and the interpreter that runs it, which is the one the module is built
for (the active virtual environment's, when pip runs there). Settings (pip's
--config-settings): build-dir=<folder> for CMake's build folder (kept, so the next build is
incremental; default build/wheel-<Python version>-<installation> in the checkout), jobs=<n> for parallel jobs.

The wheel holds the package, the module and the shared libraries beside it (the module and
the libraries find each other in their own folder); it is for the system it was built on.
"""

import base64
import hashlib
import os
import re
import shutil
import subprocess
import sys
import sysconfig
import tarfile
import tempfile
import zipfile
from pathlib import Path
from typing import Dict, List, Mapping, Optional, Tuple

ROOT = Path(__file__).resolve().parents[2]
NAME = "ztrobot"
SUMMARY = "Drive the robot's hands, limbs and controller from Python"
# The shared libraries the module loads, by the names the loader asks for (the kernel finds
# the logger beside itself).
LIBRARIES = ("libZtRobotKernel.so.1", "libZtRobotMovement.so.1", "libZtRobotLog.so")
SIMULATOR = "ZtRobotControllerSim"
ConfigSettings = Optional[Mapping[str, object]]


def _version() -> str:
    found = re.search(r"project\(\s*ZtRobot\s+VERSION\s+([0-9.]+)", (ROOT / "CMakeLists.txt").read_text())
    if not found:
        raise RuntimeError("no project version in CMakeLists.txt")
    return found.group(1)


def _tag() -> str:
    if sys.implementation.name != "cpython":
        raise RuntimeError("the module is built for CPython only")
    python = f"cp{sys.version_info.major}{sys.version_info.minor}"
    platform = re.sub(r"[-.]", "_", sysconfig.get_platform())
    return f"{python}-{python}{sys.abiflags}-{platform}"


def _dist_info() -> str:
    return f"{NAME}-{_version()}.dist-info"


def _metadata() -> Dict[str, str]:
    return {
        "METADATA": f"Metadata-Version: 2.1\nName: {NAME}\nVersion: {_version()}\nSummary: {SUMMARY}\n"
                    f"Requires-Python: =={sys.version_info.major}.{sys.version_info.minor}.*\n",
        "WHEEL": f"Wheel-Version: 1.0\nGenerator: ztrobot_build\nRoot-Is-Purelib: false\nTag: {_tag()}\n",
    }


def _setting(settings: ConfigSettings, name: str) -> Optional[str]:
    value = (settings or {}).get(name)
    return None if value is None else str(value)


def _run(command: List[str]) -> None:
    print("+ " + " ".join(command), file=sys.stderr, flush=True)
    subprocess.run(command, check=True, stdout=sys.stderr)


def _build(settings: ConfigSettings) -> Path:
    """Configures and builds the module for this interpreter; returns the build folder."""
    interpreter = os.path.abspath(sys.executable)
    # One folder per installed Python: its virtual environments share it (a new interpreter
    # path only makes CMake find Python again).
    key = hashlib.sha256(os.path.abspath(sys.base_prefix).encode()).hexdigest()[:8]
    build = Path(_setting(settings, "build-dir") or ROOT / "build" / f"wheel-{_tag().split('-')[0]}-{key}")
    jobs = _setting(settings, "jobs") or os.environ.get("ZTROBOT_JOBS") or str(os.cpu_count() or 1)
    configure = ["cmake", "-S", str(ROOT), "-B", str(build)]
    if not (build / "CMakeCache.txt").exists() and shutil.which("ninja"):
        configure += ["-G", "Ninja"]
    configure += [
        "-DCMAKE_BUILD_TYPE=Release",
        f"-DPython3_EXECUTABLE={interpreter}",
        "-DZTROBOT_BUILD_TESTS=OFF", "-DZTROBOT_BUILD_GUI=OFF", "-DZTROBOT_BUILD_BENCH=OFF",
        "-DZTROBOT_BUILD_FUZZ=OFF", "-DZTROBOT_BUILD_PYTHON=ON",
        # The module and the libraries lie in one folder of the wheel and find each other there.
        "-DCMAKE_BUILD_WITH_INSTALL_RPATH=ON", "-DZTROBOT_PYTHON_RPATH=$ORIGIN",
    ]
    _run(configure)
    _run(["cmake", "--build", str(build), "-j", jobs, "--target", "ztrobot_python", "ZtRobotLog", SIMULATOR])
    return build


def _package_files(build: Path) -> List[Tuple[str, Path]]:
    """(name in the wheel, file) of everything the package is made of."""
    package = build / "python" / NAME
    if not any(package.glob("_core.*")):
        raise RuntimeError(f"the build made no module in {package}: is pybind11 installed (scripts/setup.sh)?")
    files = [(f"{NAME}/{path.name}", path) for path in sorted(package.iterdir())
             if path.is_file() and not path.name.endswith(".pyc")]
    for library in LIBRARIES:
        files.append((f"{NAME}/{library}", (build / "bin" / library).resolve(strict=True)))
    # The simulator program for ztrobot.testing, beside the libraries it finds through $ORIGIN.
    files.append((f"{NAME}/{SIMULATOR}", (build / "bin" / SIMULATOR).resolve(strict=True)))
    return files


def _record_line(name: str, data: bytes) -> str:
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def _write_wheel(wheel_directory: str, files: List[Tuple[str, Path]]) -> str:
    name = f"{NAME}-{_version()}-{_tag()}.whl"
    target = Path(wheel_directory) / name
    record = []
    with zipfile.ZipFile(target, "w", compression=zipfile.ZIP_DEFLATED) as wheel:
        def add(arcname: str, data: bytes, mode: int) -> None:
            info = zipfile.ZipInfo(arcname, date_time=(1980, 1, 1, 0, 0, 0))
            info.external_attr = (0o100000 | mode) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(info, data)
            record.append(_record_line(arcname, data))

        for arcname, path in files:
            add(arcname, path.read_bytes(), 0o755 if os.access(path, os.X_OK) else 0o644)
        for file_name, text in _metadata().items():
            add(f"{_dist_info()}/{file_name}", text.encode(), 0o644)
        record.append(f"{_dist_info()}/RECORD,,")
        info = zipfile.ZipInfo(f"{_dist_info()}/RECORD", date_time=(1980, 1, 1, 0, 0, 0))
        info.external_attr = (0o100000 | 0o644) << 16
        wheel.writestr(info, "\n".join(record) + "\n")
    return name


# The hooks pip calls.

def get_requires_for_build_wheel(config_settings: ConfigSettings = None) -> List[str]:
    return []


def get_requires_for_build_sdist(config_settings: ConfigSettings = None) -> List[str]:
    return []


def prepare_metadata_for_build_wheel(metadata_directory: str, config_settings: ConfigSettings = None) -> str:
    folder = Path(metadata_directory) / _dist_info()
    folder.mkdir(parents=True, exist_ok=True)
    for file_name, text in _metadata().items():
        (folder / file_name).write_text(text)
    return _dist_info()


def build_wheel(wheel_directory: str, config_settings: ConfigSettings = None,
                metadata_directory: Optional[str] = None) -> str:
    return _write_wheel(wheel_directory, _package_files(_build(config_settings)))


def build_sdist(sdist_directory: str, config_settings: ConfigSettings = None) -> str:
    """The checkout's tracked files (git ls-files) and PKG-INFO, under ztrobot-<version>/."""
    listed = subprocess.run(["git", "-C", str(ROOT), "ls-files", "-z"], check=True, capture_output=True)
    base = f"{NAME}-{_version()}"
    name = f"{base}.tar.gz"
    with tarfile.open(Path(sdist_directory) / name, "w:gz", format=tarfile.PAX_FORMAT) as sdist:
        for relative in sorted(filter(None, listed.stdout.decode().split("\0"))):
            path = ROOT / relative
            if path.is_file():
                sdist.add(str(path), arcname=f"{base}/{relative}", recursive=False)
        with tempfile.NamedTemporaryFile("w", delete=False) as info:
            info.write(_metadata()["METADATA"])
        try:
            sdist.add(info.name, arcname=f"{base}/PKG-INFO")
        finally:
            os.unlink(info.name)
    return name
