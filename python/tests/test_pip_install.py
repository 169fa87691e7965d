"""`pip install ./python` in a fresh virtual environment, with no package
index: the package builds from its own backend and reads a value."""
import os
import subprocess
import sys
import tarfile
import zipfile

from conftest import PYTHON_DIR, run_python


def test_pip_installs_the_package_without_a_download(tmp_path, simulator, library, values):
    venv = tmp_path / "venv"
    subprocess.run([sys.executable, "-m", "venv", str(venv)], check=True, timeout=120)
    python = venv / "bin" / "python"
    pip_env = dict(
        os.environ,
        PIP_NO_INDEX="1",
        PIP_NO_CACHE_DIR="1",
        PIP_DISABLE_PIP_VERSION_CHECK="1",
        PIP_ROOT_USER_ACTION="ignore",
    )
    installed = subprocess.run(
        [str(python), "-m", "pip", "install", PYTHON_DIR], env=pip_env, capture_output=True, text=True, timeout=120
    )
    assert installed.returncode == 0, installed.stdout + installed.stderr

    files = subprocess.run(
        [str(python), "-m", "pip", "show", "--files", "kavorm"], env=pip_env, capture_output=True, text=True
    ).stdout
    listed = [line.strip() for line in files.split("Files:", 1)[1].splitlines() if line.strip()]
    assert "kavorm/__init__.py" in listed
    assert all(path.startswith(("kavorm/", "kavorm-")) for path in listed), listed

    read = (
        "import kavorm; print(kavorm.__file__); "
        f"print(kavorm.get_configuration_value({simulator!r}, 'hostname'))"
    )
    result = subprocess.run(
        [str(python), "-c", read],
        env={"PATH": os.environ.get("PATH", ""), "KAVORM_LIBRARY": library},
        cwd=tmp_path,
        capture_output=True,
        text=True,
        timeout=60,
    )
    assert result.returncode == 0, result.stderr
    module_file, value = result.stdout.splitlines()
    assert module_file.startswith(str(venv))
    assert value == repr(values["hostname"])


def _wheel_contents(path):
    with zipfile.ZipFile(path) as wheel:
        return {name: wheel.read(name) for name in wheel.namelist()}


def test_the_source_archive_builds_the_same_wheel(tmp_path):
    backend = run_python(
        "import sys; sys.path.insert(0, sys.argv[1]); import kavorm_backend as b; "
        "print(b.build_sdist(sys.argv[2])); print(b.build_wheel(sys.argv[2]))",
        {},
        cwd=tmp_path,
        arguments=[os.path.join(PYTHON_DIR, "build_backend"), str(tmp_path)],
    )
    assert backend.returncode == 0, backend.stderr
    sdist_name, wheel_name = backend.stdout.split()

    unpacked = tmp_path / "unpacked"
    with tarfile.open(tmp_path / sdist_name) as sdist:
        sdist.extractall(unpacked)
    (source,) = unpacked.iterdir()
    rebuilt_dir = tmp_path / "rebuilt"
    rebuilt_dir.mkdir()
    again = run_python(
        "import sys; sys.path.insert(0, sys.argv[1]); import kavorm_backend as b; print(b.build_wheel(sys.argv[2]))",
        {},
        cwd=tmp_path,
        arguments=[str(source / "build_backend"), str(rebuilt_dir)],
    )
    assert again.returncode == 0, again.stderr
    assert again.stdout.strip() == wheel_name
    assert _wheel_contents(rebuilt_dir / wheel_name) == _wheel_contents(tmp_path / wheel_name)
