"""Finding and loading the KavormCommonPrivate library.

In this order: the path given to the call; the path in the environment
variable KAVORM_LIBRARY; the library file next to this package; the system's
own search (the dynamic loader's path on Linux, PATH and the loader's
directories on Windows). A path given explicitly, or by KAVORM_LIBRARY, is
the one used: when it cannot be loaded, nothing else is tried.
"""
import ctypes
import ctypes.util
import os
import struct
import sys
import threading

from ._errors import LibraryNotFoundError

ENVIRONMENT_VARIABLE = "KAVORM_LIBRARY"

if sys.platform == "win32":
    _FILE_NAMES = ("KavormCommonPrivate.dll",)
else:
    _FILE_NAMES = ("libKavormCommonPrivate.so.1", "libKavormCommonPrivate.so")

_PACKAGE_DIR = os.path.dirname(os.path.abspath(__file__))
_loaded = {}
_lock = threading.Lock()


def _system_name():
    if sys.platform == "win32":
        # ctypes does not search PATH for a bare name; find_library does.
        return ctypes.util.find_library("KavormCommonPrivate") or _FILE_NAMES[0]
    return _FILE_NAMES[0]


def _resolve(library):
    """The path (or, for the system's search, the bare name) to load, and
    where it comes from."""
    if library is not None:
        return os.fspath(library), "the path given"
    from_environment = os.environ.get(ENVIRONMENT_VARIABLE)
    if from_environment:
        return from_environment, ENVIRONMENT_VARIABLE
    for name in _FILE_NAMES:
        path = os.path.join(_PACKAGE_DIR, name)
        if os.path.isfile(path):
            return path, "next to the kavorm package"
    return _system_name(), "the system's library search path"


def find_library(library=None):
    """The path that load_library(library) loads; for the system's search
    the bare file name, which the loader looks up."""
    return _resolve(library)[0]


def _declare(dll):
    read = dll.kavormcommonprivateGetConfigurationValue
    read.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int]
    read.restype = ctypes.c_int
    return dll


def load_library(library=None):
    """The loaded library (a ctypes.CDLL: the exports are cdecl), found as
    find_library says; loaded once per path."""
    path, origin = _resolve(library)
    with _lock:
        dll = _loaded.get(path)
        if dll is None:
            try:
                dll = _declare(ctypes.CDLL(path))
            except (OSError, AttributeError) as error:
                hint = ""
                if sys.platform == "win32" and struct.calcsize("P") == 8:
                    hint = " (KavormCommonPrivate.dll is a 32-bit DLL: use a 32-bit Python, or the 64-bit DLL)"
                raise LibraryNotFoundError(
                    f"cannot load the KavormCommonPrivate library {path!r} ({origin}): {error}{hint}"
                ) from error
            _loaded[path] = dll
    return dll
