"""kavorm.get_configuration_value against the module simulator and a
one-reply fake module on loopback."""
import threading

import pytest

import kavorm
from conftest import PYTHON_DIR, envelope, free_port, run_python, value_reply


def test_reads_every_value_of_the_simulator(simulator, library, values):
    for key, value in values.items():
        assert kavorm.get_configuration_value(simulator, key, library=library) == value, key


def test_host_and_key_may_be_bytes(simulator, library, values):
    assert kavorm.get_configuration_value(simulator.encode(), b"hostname", library=library) == values["hostname"]


def _long(length):
    return bytes((i * 7) % 251 + 1 for i in range(length))


# (case, the values file's entry, the key, the bytes returned by default)
WHOLE_VALUES = [
    ("longer than the old default size", "long5000=hex:" + _long(5000).hex(), "long5000", _long(5000)),
    ("longer than the first buffer", "long100k=hex:" + _long(100000).hex(), "long100k", _long(100000)),
    ("zero bytes inside and at the end", "zeros=hex:0100020000", "zeros", b"\x01\x00\x02\x00"),
    ("0xff bytes at the end", "ones=hex:41ffff", "ones", b"A\xff\xff"),
    ("empty", "empty=hex:", "empty", b""),
]


@pytest.mark.parametrize("entry, key, expected", [c[1:] for c in WHOLE_VALUES], ids=[c[0] for c in WHOLE_VALUES])
def test_values_are_read_whole_without_their_terminating_zero(simulator_with, library, entry, key, expected):
    host = simulator_with(entry + "\n")
    assert kavorm.get_configuration_value(host, key, library=library) == expected
    exact = kavorm.get_configuration_value(host, key, exact=True, library=library)
    assert exact == bytes.fromhex(entry.split("hex:")[1])


@pytest.mark.parametrize("size", [0, 1, 4, 12, 13, 4096])
def test_size_makes_one_read_of_at_most_size_bytes(simulator, library, values, size):
    # The module sends the value and a terminating zero.
    sent = (values["hostname"] + b"\0")[:size]
    expected = sent[:-1] if sent.endswith(b"\0") else sent
    assert kavorm.get_configuration_value(simulator, "hostname", size, library=library) == expected
    assert kavorm.get_configuration_value(simulator, "hostname", size, exact=True, library=library) == sent


def test_size_reads_a_value_that_changes_at_every_read(simulator_with, library):
    host = simulator_with("counter=tick\n!counter changing\n")
    with pytest.raises(kavorm.KavormError) as raised:
        kavorm.get_configuration_value(host, "counter", library=library)
    assert raised.value.code == 0 and "changed between reads" in raised.value.reason
    assert kavorm.get_configuration_value(host, "counter", 64, library=library).startswith(b"tick")


def _fault(code, service_uri_base):
    return envelope(
        f"<SOAP-ENV:Fault><faultcode>{code}</faultcode><faultstring>module fault</faultstring></SOAP-ENV:Fault>",
        service_uri_base,
    )


# (case, how the module answers, key, return code, words of the reason)
FAILURES = [
    ("refused", None, "hostname", -1, "the connection could not be opened"),
    ("unknown key", "simulator", "no.such.key", -18, "the module answered with a non-zero return value and syserrno 2"),
    ("closed before the reply", b"", "k", -11, "toolkit code -1: the connection ended before the reply was complete"),
    ("no SOAP envelope", b'<?xml version="1.0"?><answer/>', "k", -7, "toolkit code 3: no SOAP envelope"),
    ("server fault", "fault", "k", -8, 'toolkit code 2: a SOAP Fault "SOAP-ENV:Server"'),
    ("HTTP 404", b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", "k", 394, "toolkit code 404: HTTP status 404"),
    # The library returns 0 here: only its line tells the refusal.
    ("refusal with syserrno 20", "errno20", "k", 0, "non-zero return value and syserrno 20 (iReturnValue -1)"),
    ("refusal with syserrno 19", "errno19", "k", -1, "non-zero return value and syserrno 19 (iReturnValue 7)"),
    ("host text without a host", ":5555", "k", -1, "refused the arguments before connecting"),
]


@pytest.mark.parametrize("answer, key, code, reason", [case[1:] for case in FAILURES], ids=[c[0] for c in FAILURES])
def test_each_failure_raises_with_its_code_and_reason(
    request, fake_module, library, service_uri_base, answer, key, code, reason
):
    if answer is None:
        host = f"127.0.0.1:{free_port()}"
    elif answer == ":5555":
        host = answer
    elif isinstance(answer, str) and answer.startswith("errno"):
        syserrno = int(answer[len("errno") :])
        host = fake_module(value_reply(b"x\0", service_uri_base, return_value=7 if syserrno == 19 else -1, syserrno=syserrno))
    elif answer == "simulator":
        host = request.getfixturevalue("simulator")
    elif answer == "fault":
        host = fake_module(_fault("SOAP-ENV:Server", service_uri_base))
    else:
        host = fake_module(answer)
    with pytest.raises(kavorm.KavormError) as raised:
        kavorm.get_configuration_value(host, key, library=library)
    assert raised.value.code == code
    assert reason in raised.value.reason
    assert host in str(raised.value) and key in str(raised.value) and str(code) in str(raised.value)


def test_the_service_uri_base_of_the_environment_reaches_the_library(monkeypatch, fake_module, library):
    other = "urn:example:module-service:"
    monkeypatch.setenv("KAVORM_SERVICE_URI_BASE", other)
    host = fake_module(value_reply(b"ok\0", other))
    assert kavorm.get_configuration_value(host, "k", library=library) == b"ok"


# A code, and words that each of its readings must contain, likelier first.
READINGS = [
    (-1, ["the connection could not be opened", "syserrno 19"]),
    (-7, ["toolkit code 3", "syserrno 13"]),
    (394, ["HTTP status 404", "syserrno 414"]),
    (-18, ["syserrno 2"]),
    (0, ["success", "syserrno 20"]),
    (12, ["toolkit code 22: an HTTP header line", "syserrno 32"]),
    (-9, ['toolkit code 1: a SOAP Fault "SOAP-ENV:Client"', "syserrno 11"]),
    (19, ["malformed HTTP status line", "syserrno 39"]),
    (34, ["attribute names or multi-reference attributes", "syserrno 54"]),
]


@pytest.mark.parametrize("code, readings", READINGS)
def test_a_code_is_described_by_every_reading_it_can_have(code, readings):
    text = kavorm.describe_return_code(code)
    parts = text.split(" (or: ")
    assert len(parts) == len(readings), text
    for part, words in zip(parts, readings):
        assert words in part, text


@pytest.mark.parametrize(
    "arguments, error",
    [
        ({"size": -1}, ValueError),
        ({"size": 2**31}, ValueError),
        ({"size": 1.5}, TypeError),
        ({"size": True}, TypeError),
        ({"key": "a\0b"}, ValueError),
        ({"host": None}, TypeError),
    ],
)
def test_arguments_the_library_cannot_take_are_refused(library, arguments, error):
    call = {"host": "127.0.0.1:1", "key": "hostname", "size": 16}
    call.update(arguments)
    with pytest.raises(error):
        kavorm.get_configuration_value(call["host"], call["key"], call["size"], library=library)


# What a program using the package writes, run in a fresh interpreter: the
# library's lines stay off its standard output and standard error unless
# asked for, and other threads' output during a read still arrives.
PROGRAM = """
import sys, threading, kavorm
host, refused, show = sys.argv[1], sys.argv[2], sys.argv[3] == "show"
for target, key in ((host, "hostname"), (host, "no.such.key"), (refused, "hostname")):
    try:
        kavorm.get_configuration_value(target, key, show_diagnostics=show)
        print("read", key, flush=True)
    except kavorm.KavormError as error:
        print("failed", error.code, flush=True)
ticks = threading.Thread(target=lambda: [print("tick", i, flush=True) for i in range(200)])
ticks.start()
for _ in range(20):
    kavorm.get_configuration_value(host, "hostname")
ticks.join()
"""


@pytest.mark.parametrize("show", [False, True], ids=["kept off", "shown"])
def test_the_library_lines_reach_the_program_only_when_asked(simulator, library, tmp_path, show):
    refused = f"127.0.0.1:{free_port()}"
    run = run_python(
        PROGRAM,
        {"PYTHONPATH": PYTHON_DIR, "KAVORM_LIBRARY": library},
        tmp_path,
        [simulator, refused, "show" if show else "quiet"],
    )
    assert run.returncode == 0, run.stderr
    lines = run.stdout.splitlines()
    ticks = [line for line in lines if line.startswith("tick ")]
    # Held back during a read, a line may come after a later one.
    assert sorted(ticks) == sorted(f"tick {i}" for i in range(200))
    others = [line for line in lines if not line.startswith("tick ")]
    library_lines = ["error : -1. syserrno : 2 ", "connection impossible"] if show else []
    expected = ["read hostname"] + library_lines[:1] + ["failed -18"] + library_lines[1:] + ["failed -1"]
    assert others == expected
    if show:
        assert "Connection refused" in run.stderr and "Detail: connect failed in tcp_connect()" in run.stderr
    else:
        assert run.stderr == ""


def test_threads_reading_at_once_each_get_their_own_outcome(simulator, library, values):
    # Half the reads fail: a success must never see another read's line.
    outcomes = {}

    def read(index):
        key = "hostname" if index % 2 == 0 else "no.such.key"
        try:
            outcomes[index] = kavorm.get_configuration_value(simulator, key, library=library)
        except kavorm.KavormError as error:
            outcomes[index] = error.code

    threads = [threading.Thread(target=read, args=(i,)) for i in range(16)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert outcomes == {i: values["hostname"] if i % 2 == 0 else -18 for i in range(16)}


def test_a_setting_the_library_refuses_raises_with_its_line_and_nothing_on_the_streams(
    simulator, library, monkeypatch, capfd
):
    monkeypatch.setenv("KAVORM_TIMEOUT_MS", "5s")
    with pytest.raises(kavorm.KavormError) as raised:
        kavorm.get_configuration_value(simulator, "hostname", library=library)
    assert raised.value.code == -1
    assert 'the library refused the call: KAVORM_TIMEOUT_MS="5s" is not a number' in raised.value.reason
    assert raised.value.diagnostics.refusal.startswith('KAVORM_TIMEOUT_MS="5s"')
    assert capfd.readouterr() == ("", "")
