"""The configuration-value read."""
import ctypes

from . import _output
from ._errors import KavormError
from ._library import load_library

_INT_MAX = 2**31 - 1
# As kavorm-get: the first buffer, the largest value, and how often a value
# that differs between the two reads is read again.
_FIRST_BUFFER_BYTES = 64 * 1024
MAX_VALUE_BYTES = 64 * 1024 * 1024
_CONSISTENCY_TRIES = 3
_ONE_READ_FILL = 0xFF


def _as_bytes(value, what):
    if isinstance(value, str):
        value = value.encode("utf-8")
    elif isinstance(value, (bytes, bytearray)):
        value = bytes(value)
    else:
        raise TypeError(f"{what} must be str or bytes, not {type(value).__name__}")
    if b"\0" in value:
        raise ValueError(f"{what} must not contain a zero byte")
    return value


def _written_end(buffer, fill):
    """One past the last byte of `buffer` that differs from `fill`."""
    return len(buffer.rstrip(bytes([fill])))


class _Reader:
    def __init__(self, host, key, library, show_diagnostics):
        self.host = host
        self.key = key
        self._host_bytes = _as_bytes(host, "host")
        self._key_bytes = _as_bytes(key, "key")
        self._read = load_library(library).kavormcommonprivateGetConfigurationValue
        self._show = show_diagnostics

    def into(self, size, fill):
        """One read into a buffer of `size` bytes filled with `fill`; its bytes.
        Raises KavormError for every failure, a module's refusal whose return
        code is 0 included."""
        buffer = (ctypes.c_char * size).from_buffer(bytearray([fill]) * size) if size else None
        code, diagnostics = _output.call_captured(lambda: self._read(self._host_bytes, self._key_bytes, buffer, size))
        if self._show:
            _output.show(diagnostics)
        if code != 0 or diagnostics.kind is not None:
            raise KavormError(code, host=self.host, key=self.key, diagnostics=diagnostics)
        return bytes(buffer) if size else b""


def _whole(reader):
    """The value's exact bytes, from reads into buffers filled with 0x00 and
    with 0xFF: a byte the library wrote differs from the fill in one of them."""
    for _ in range(_CONSISTENCY_TRIES):
        size = _FIRST_BUFFER_BYTES
        while True:
            zeros = reader.into(size, 0x00)
            ones = reader.into(size, 0xFF)
            length = max(_written_end(zeros, 0x00), _written_end(ones, 0xFF))
            if length < size:
                break
            if size >= MAX_VALUE_BYTES:
                raise KavormError(
                    0, host=reader.host, key=reader.key, reason=f"the value is longer than {MAX_VALUE_BYTES} bytes"
                )
            size *= 16
        if zeros[:length] == ones[:length]:
            return zeros[:length]
    raise KavormError(
        0,
        host=reader.host,
        key=reader.key,
        reason=f"the value changed between reads ({_CONSISTENCY_TRIES} tries)",
    )


def get_configuration_value(host, key, size=None, *, exact=False, show_diagnostics=False, library=None):
    """Reads the configuration value `key` from the module `host` (a host
    name or dotted address; "host:port" reaches another port than 5555).

    By default the whole value, whatever its length (up to 64 MiB): the
    library does not tell how many bytes it copied, so the value is read
    twice or more, as kavorm-get reads it. With `size`, one read of at most
    `size` bytes into a buffer filled with 0xFF: 0xFF bytes at the value's
    end cannot be told from the fill and are not returned, and a longer
    value is cut.

    Returns the value's bytes without the one terminating zero that modules
    send after a text (`exact=True`: every byte).

    Raises KavormError for every failure, also for a module's refusal with
    syserrno 20, for which the library returns 0. The library's diagnostic
    lines are kept off the process's standard output and standard error
    (they are on the error, as `diagnostics`); `show_diagnostics=True`
    writes them to sys.stdout and sys.stderr. `library` names the library
    file to use (see find_library).
    """
    if size is not None:
        if isinstance(size, bool) or not isinstance(size, int):
            raise TypeError(f"size must be an int or None, not {type(size).__name__}")
        if not 0 <= size <= _INT_MAX:
            raise ValueError(f"size must be between 0 and {_INT_MAX}")
    reader = _Reader(host, key, library, show_diagnostics)
    if size is None:
        value = _whole(reader)
    else:
        buffer = reader.into(size, _ONE_READ_FILL)
        value = buffer[: _written_end(buffer, _ONE_READ_FILL)]
    if not exact and value.endswith(b"\0"):
        value = value[:-1]
    return value
