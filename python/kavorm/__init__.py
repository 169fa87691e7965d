"""Reads configuration values from networked I/O modules.

    import kavorm
    value = kavorm.get_configuration_value("192.0.2.12", "hostname")

A thin layer over the KavormCommonPrivate library (libKavormCommonPrivate.so
on Linux, the 32-bit KavormCommonPrivate.dll on Windows) through ctypes.
"""
from ._errors import KavormError, LibraryNotFoundError, describe_return_code
from ._library import find_library, load_library
from ._read import get_configuration_value

__version__ = "1.0.0"

__all__ = [
    "KavormError",
    "LibraryNotFoundError",
    "describe_return_code",
    "find_library",
    "get_configuration_value",
    "load_library",
]
