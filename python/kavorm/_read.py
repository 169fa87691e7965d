"""The configuration-value read."""
import ctypes

from ._errors import KavormError
from ._library import load_library

_INT_MAX = 2**31 - 1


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


def get_configuration_value(host, key, size=4096, *, library=None):
    """Reads the configuration value `key` from the module `host` (a host
    name or dotted address; "host:port" reaches another port than 5555) and
    returns at most `size` of its bytes.

    The library does not tell how many bytes it copied, so zero bytes at the
    end of the value (such as the terminating zero that modules send after a
    text) are not returned. Raises KavormError when the read fails.
    `library` names the library file to use (see find_library).
    """
    host_bytes = _as_bytes(host, "host")
    key_bytes = _as_bytes(key, "key")
    if isinstance(size, bool) or not isinstance(size, int):
        raise TypeError(f"size must be an int, not {type(size).__name__}")
    if not 0 <= size <= _INT_MAX:
        raise ValueError(f"size must be between 0 and {_INT_MAX}")
    read = load_library(library).kavormcommonprivateGetConfigurationValue
    buffer = ctypes.create_string_buffer(size)
    code = read(host_bytes, key_bytes, buffer, size)
    if code != 0:
        raise KavormError(code, host=host, key=key)
    return buffer.raw.rstrip(b"\0")
