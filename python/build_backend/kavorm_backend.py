"""Build hooks (PEP 517) for the kavorm package, standard library only.

The wheel holds the kavorm/ package and its metadata; the source archive
holds what is needed to build that wheel again.
"""
import base64
import hashlib
import io
import os
import re
import tarfile
import zipfile

NAME = "kavorm"
SUMMARY = "Reads configuration values from networked I/O modules through libKavormCommonPrivate"
REQUIRES_PYTHON = ">=3.7"

_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
_PACKAGE_DIR = os.path.join(_ROOT, NAME)


def _version():
    with open(os.path.join(_PACKAGE_DIR, "__init__.py"), encoding="utf-8") as f:
        match = re.search(r'^__version__ = "([^"]+)"$', f.read(), re.MULTILINE)
    if not match:
        raise RuntimeError("kavorm/__init__.py names no __version__")
    return match.group(1)


def _metadata(version):
    return (
        "Metadata-Version: 2.1\n"
        f"Name: {NAME}\n"
        f"Version: {version}\n"
        f"Summary: {SUMMARY}\n"
        "License: MIT\n"
        f"Requires-Python: {REQUIRES_PYTHON}\n"
    )


_WHEEL = "Wheel-Version: 1.0\nGenerator: kavorm_backend\nRoot-Is-Purelib: true\nTag: py3-none-any\n"


def _package_files():
    """(path inside the archive, path on disk) of every module of the package."""
    return [
        (f"{NAME}/{name}", os.path.join(_PACKAGE_DIR, name))
        for name in sorted(os.listdir(_PACKAGE_DIR))
        if name.endswith(".py")
    ]


def _dist_info(version):
    return f"{NAME}-{version}.dist-info"


def _record_line(path, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode("ascii")
    return f"{path},sha256={digest},{len(data)}\n"


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    version = _version()
    dist_info = os.path.join(metadata_directory, _dist_info(version))
    os.makedirs(dist_info, exist_ok=True)
    for name, text in (("METADATA", _metadata(version)), ("WHEEL", _WHEEL)):
        with open(os.path.join(dist_info, name), "w", encoding="utf-8") as f:
            f.write(text)
    return _dist_info(version)


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    version = _version()
    wheel_name = f"{NAME}-{version}-py3-none-any.whl"
    dist_info = _dist_info(version)
    entries = []
    for archive_path, disk_path in _package_files():
        with open(disk_path, "rb") as f:
            entries.append((archive_path, f.read()))
    entries.append((f"{dist_info}/METADATA", _metadata(version).encode("utf-8")))
    entries.append((f"{dist_info}/WHEEL", _WHEEL.encode("utf-8")))
    record = "".join(_record_line(path, data) for path, data in entries) + f"{dist_info}/RECORD,,\n"
    entries.append((f"{dist_info}/RECORD", record.encode("utf-8")))
    with zipfile.ZipFile(os.path.join(wheel_directory, wheel_name), "w", zipfile.ZIP_DEFLATED) as wheel:
        for path, data in entries:
            wheel.writestr(path, data)
    return wheel_name


def build_sdist(sdist_directory, config_settings=None):
    version = _version()
    base = f"{NAME}-{version}"
    sdist_name = f"{base}.tar.gz"
    with tarfile.open(os.path.join(sdist_directory, sdist_name), "w:gz", format=tarfile.PAX_FORMAT) as sdist:
        for relative in ["pyproject.toml", "build_backend/kavorm_backend.py"]:
            sdist.add(os.path.join(_ROOT, relative), arcname=f"{base}/{relative}")
        for archive_path, disk_path in _package_files():
            sdist.add(disk_path, arcname=f"{base}/{archive_path}")
        info = _metadata(version).encode("utf-8")
        member = tarfile.TarInfo(f"{base}/PKG-INFO")
        member.size = len(info)
        sdist.addfile(member, io.BytesIO(info))
    return sdist_name
