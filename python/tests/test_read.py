"""kavorm.get_configuration_value against the module simulator and a
one-reply fake module on loopback."""
import pytest

import kavorm
from conftest import envelope, free_port, value_reply


def test_reads_every_value_of_the_simulator(simulator, library, values):
    for key, value in values.items():
        assert kavorm.get_configuration_value(simulator, key, library=library) == value, key


def test_host_and_key_may_be_bytes(simulator, library, values):
    assert kavorm.get_configuration_value(simulator.encode(), b"hostname", library=library) == values["hostname"]


@pytest.mark.parametrize("size", [0, 1, 4, 12, 13, 4096])
def test_size_bounds_the_bytes_returned(simulator, library, values, size):
    # The module sends the value and a terminating zero; zero bytes at the end are not returned.
    sent = values["hostname"] + b"\0"
    assert kavorm.get_configuration_value(simulator, "hostname", size, library=library) == sent[:size].rstrip(b"\0")


def test_zero_bytes_inside_a_value_are_kept(fake_module, library, service_uri_base):
    host = fake_module(value_reply(b"\x01\x00\x02\x00\x00", service_uri_base))
    assert kavorm.get_configuration_value(host, "k", library=library) == b"\x01\x00\x02"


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
]


@pytest.mark.parametrize("answer, key, code, reason", [case[1:] for case in FAILURES], ids=[c[0] for c in FAILURES])
def test_each_failure_raises_with_its_code_and_reason(
    request, fake_module, library, service_uri_base, answer, key, code, reason
):
    if answer is None:
        host = f"127.0.0.1:{free_port()}"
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
        ({"key": "a\0b"}, ValueError),
        ({"host": None}, TypeError),
    ],
)
def test_arguments_the_library_cannot_take_are_refused(library, arguments, error):
    call = {"host": "127.0.0.1:1", "key": "hostname", "size": 16}
    call.update(arguments)
    with pytest.raises(error):
        kavorm.get_configuration_value(call["host"], call["key"], call["size"], library=library)
