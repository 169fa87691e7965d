"""Fixtures of the kavorm tests: the built library, the module simulator on
loopback and a one-reply fake module.

The build hands the paths in: KAVORM_TEST_LIBRARY (the shared library),
KAVORM_TEST_SIMULATOR (kavorm-module-simulator), KAVORM_TEST_VALUES (its
values file) and KAVORM_TEST_SERVICE_URI_BASE (the build's service URI base).
"""
import os
import socket
import subprocess
import sys
import threading
import time

import pytest

PYTHON_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, PYTHON_DIR)

import kavorm  # noqa: E402


def _setting(name):
    value = os.environ.get(name)
    if not value:
        pytest.fail(f"{name} is not set: run these tests through ctest or set it")
    return value


@pytest.fixture(autouse=True)
def no_library_from_the_environment(monkeypatch):
    """Each test decides for itself where the library comes from."""
    monkeypatch.delenv("KAVORM_LIBRARY", raising=False)
    monkeypatch.delenv("KAVORM_SERVICE_URI_BASE", raising=False)


@pytest.fixture(scope="session")
def library():
    return _setting("KAVORM_TEST_LIBRARY")


@pytest.fixture(scope="session")
def service_uri_base():
    return _setting("KAVORM_TEST_SERVICE_URI_BASE")


@pytest.fixture(scope="session")
def values():
    """The simulator's values, as bytes."""
    entries = {}
    with open(_setting("KAVORM_TEST_VALUES"), encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\r\n")
            if line and not line.startswith("#") and "=" in line:
                key, value = line.split("=", 1)
                entries[key] = value.encode("utf-8")
    return entries


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _start_simulator(values_path, arguments=()):
    port = free_port()
    process = subprocess.Popen(
        [_setting("KAVORM_TEST_SIMULATOR"), "--port", str(port), "--values", values_path, *arguments],
        stderr=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL,
    )
    deadline = time.monotonic() + 10
    while True:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return process, f"127.0.0.1:{port}"
        except OSError:
            if process.poll() is not None or time.monotonic() > deadline:
                process.terminate()
                process.wait()
                pytest.fail("the module simulator did not start")
            time.sleep(0.05)


@pytest.fixture(scope="session")
def simulator():
    """'127.0.0.1:<port>' of a running module simulator with the values of
    data/module-values.txt."""
    process, host = _start_simulator(_setting("KAVORM_TEST_VALUES"))
    try:
        yield host
    finally:
        process.terminate()
        process.wait()


@pytest.fixture(scope="session")
def simulator_with(tmp_path_factory):
    """simulator_with(values_text) -> host of a module simulator serving the
    values file `values_text`."""
    started = []

    def start(values_text):
        path = tmp_path_factory.mktemp("values") / "values.txt"
        path.write_text(values_text, encoding="utf-8")
        process, host = _start_simulator(str(path))
        started.append(process)
        return host

    yield start
    for process in started:
        process.terminate()
        process.wait()


class FakeModule:
    """Listens on loopback; on every connection reads the request up to the
    end of its envelope, sends `reply` and closes (a whole read connects
    twice or more)."""

    def __init__(self, reply):
        self._reply = reply
        self._listener = socket.socket()
        self._listener.bind(("127.0.0.1", 0))
        self._listener.listen(8)
        self.host = f"127.0.0.1:{self._listener.getsockname()[1]}"
        self._thread = threading.Thread(target=self._serve, daemon=True)
        self._thread.start()

    def _serve(self):
        while True:
            try:
                client, _ = self._listener.accept()
            except OSError:
                return
            with client:
                client.settimeout(10)
                request = b""
                try:
                    while b"</SOAP-ENV:Envelope>" not in request:
                        data = client.recv(65536)
                        if not data:
                            break
                        request += data
                    else:
                        client.sendall(self._reply)
                except OSError:
                    pass

    def close(self):
        # Closing the listener ends a blocked accept() only on some systems:
        # shutting it down first wakes it everywhere.
        try:
            self._listener.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self._listener.close()
        self._thread.join()


@pytest.fixture
def fake_module():
    """fake_module(reply) -> host of a module that answers once with `reply`."""
    modules = []

    def start(reply):
        module = FakeModule(reply)
        modules.append(module)
        return module.host

    yield start
    for module in modules:
        module.close()


def envelope(body, service_uri_base):
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        '<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" '
        'xmlns:SOAP-ENC="http://schemas.xmlsoap.org/soap/encoding/" '
        'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" '
        'xmlns:xsd="http://www.w3.org/2001/XMLSchema" '
        f'xmlns:VormCommonPrivate="{service_uri_base}VormCommonPrivate.xsd">'
        f"<SOAP-ENV:Body>{body}</SOAP-ENV:Body></SOAP-ENV:Envelope>"
    ).encode("utf-8")


def value_reply(value, service_uri_base, return_value=0, syserrno=0):
    """A "VormCommonPrivate:ByteArrayResponse" carrying the bytes of `value`."""
    items = "".join(f"<item>{b}</item>" for b in value)
    return envelope(
        "<VormCommonPrivate:ByteArrayResponse>"
        f"<sResponse><iReturnValue>{return_value}</iReturnValue><syserrno>{syserrno}</syserrno></sResponse>"
        f'<sArray xsi:type="SOAP-ENC:Array" SOAP-ENC:arrayType="xsd:unsignedByte[{len(value)}]">{items}</sArray>'
        "</VormCommonPrivate:ByteArrayResponse>",
        service_uri_base,
    )


def run_python(code, env, cwd, arguments=()):
    """Runs `code` with `arguments` in a fresh interpreter with exactly `env` (plus PATH)."""
    full_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "PYTHONDONTWRITEBYTECODE": "1"}
    full_env.update(env)
    return subprocess.run(
        [sys.executable, "-c", code, *arguments], env=full_env, cwd=cwd, capture_output=True, text=True, timeout=60
    )
