"""Where kavorm finds the library: the path given, KAVORM_LIBRARY, next to
the package, the system's search path, in that order."""
import os
import shutil

import pytest

import kavorm
from conftest import PYTHON_DIR, run_python

SONAME = "libKavormCommonPrivate.so.1"

# Reads "hostname" in a fresh interpreter and prints where the library came from.
READ = """
import sys, kavorm
print(kavorm.find_library())
try:
    print(kavorm.get_configuration_value(sys.argv[1] if len(sys.argv) > 1 else {host!r}, "hostname"))
except kavorm.LibraryNotFoundError as error:
    print("LibraryNotFoundError", error)
"""


def _installed_package(site, library=None):
    """A copy of the package in `site`, with a copy of `library` beside its modules."""
    shutil.copytree(os.path.join(PYTHON_DIR, "kavorm"), site / "kavorm", ignore=shutil.ignore_patterns("__pycache__"))
    if library:
        shutil.copy(library, site / "kavorm" / SONAME)
    return site


def test_the_path_given_comes_before_the_environment(monkeypatch, tmp_path, simulator, library, values):
    monkeypatch.setenv("KAVORM_LIBRARY", str(tmp_path / "missing.so"))
    assert kavorm.get_configuration_value(simulator, "hostname", library=library) == values["hostname"]


def test_the_environment_names_the_library(monkeypatch, simulator, library, values):
    monkeypatch.setenv("KAVORM_LIBRARY", library)
    assert kavorm.find_library() == library
    assert kavorm.get_configuration_value(simulator, "hostname") == values["hostname"]


@pytest.mark.parametrize("named_by", ["argument", "KAVORM_LIBRARY"])
def test_a_named_library_that_cannot_be_loaded_is_not_replaced(monkeypatch, tmp_path, simulator, named_by):
    missing = str(tmp_path / "missing.so")
    if named_by == "KAVORM_LIBRARY":
        monkeypatch.setenv("KAVORM_LIBRARY", missing)
    with pytest.raises(kavorm.LibraryNotFoundError) as raised:
        kavorm.get_configuration_value(simulator, "hostname", library=missing if named_by == "argument" else None)
    assert missing in str(raised.value)
    assert isinstance(raised.value, OSError)


def test_a_library_next_to_the_package(tmp_path, simulator, library, values):
    site = _installed_package(tmp_path / "site", library)
    result = run_python(READ.format(host=simulator), {"PYTHONPATH": str(site)}, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == [str(site / "kavorm" / SONAME), repr(values["hostname"])]


def test_the_system_search_path(tmp_path, simulator, library, values):
    site = _installed_package(tmp_path / "site")
    libdir = tmp_path / "lib"
    libdir.mkdir()
    shutil.copy(library, libdir / SONAME)
    env = {"PYTHONPATH": str(site), "LD_LIBRARY_PATH": str(libdir)}
    result = run_python(READ.format(host=simulator), env, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    assert result.stdout.splitlines() == [SONAME, repr(values["hostname"])]


def test_no_library_anywhere(tmp_path, simulator):
    # Asked in a fresh process: this one has the library loaded already.
    probe = run_python(f"import ctypes; ctypes.CDLL({SONAME!r})", {}, cwd=tmp_path)
    if probe.returncode == 0:
        pytest.skip(f"{SONAME} is installed on this system")
    site = _installed_package(tmp_path / "site")
    result = run_python(READ.format(host=simulator), {"PYTHONPATH": str(site)}, cwd=tmp_path)
    assert result.returncode == 0, result.stderr
    lines = result.stdout.splitlines()
    assert lines[0] == SONAME
    assert lines[1].startswith("LibraryNotFoundError") and "the system's library search path" in lines[1]
