"""`pip install ./python` in a fresh virtual environment, with no package
index: the package builds from its own backend and reads a value."""
import os
import subprocess
import sys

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
