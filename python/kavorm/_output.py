"""The library's diagnostic lines, kept off the caller's streams.

The library writes one line to the process's standard output for every read
that fails (and for a module's refusal, also where it returns 0), and the
toolkit's fault report to standard error after a failed connection. To keep
them off the caller's own output, and to tell a module's refusal from a
success, each read runs with file descriptors 1 and 2 pointed at files of
this module. The descriptors belong to the whole process, so reads that
capture are made one at a time (a lock), and whatever other threads write to
descriptors 1 and 2 meanwhile is held back and written to the real streams
when the read is over.

Only on POSIX systems: on Windows the DLL writes through its own C runtime
(msvcrt), whose streams the interpreter's descriptors do not reach, so its
lines go to the console as they are.
"""
import ctypes
import os
import re
import sys
import tempfile
import threading

CAPTURES = os.name == "posix"

# The library's own lines: at most one on standard output per read.
_STDOUT_LINE = re.compile(
    rb"^(connection impossible"
    rb"|soap_call_VormCommonPrivate__GetConfigurationValue error : (-?\d+)"
    rb"|error : (-?\d+)\. syserrno : (-?\d+) )\n",
    re.MULTILINE,
)
# The toolkit's fault report after a failed connection.
_FAULT_REPORT = re.compile(rb'(?:Error -?\d+|SOAP 1\.\d) fault: [^\n]*\n"([^"]*)"\nDetail: [^\n]*\n')
# A setting the library cannot read refuses the call, naming the variable.
_REFUSAL = re.compile(rb"^(KAVORM_[A-Z_]+[^\n]*: the call is refused)\n", re.MULTILINE)

_lock = threading.Lock()
_files = None
_libc = None


class Diagnostics:
    """What the library wrote during one read.

    `line`: its line on standard output (without the line end), or None;
    `kind`: "connection", "exchange" or "module" for that line, or None;
    `toolkit_code` for an exchange line; `return_value` and `syserrno` for a
    module's refusal; `fault_report`: the toolkit's report on standard error
    after a failed connection, or None; `fault_string`: its quoted text;
    `refusal`: the library's line on standard error when it refused the call
    for a setting it cannot read (KAVORM_TIMEOUT_MS="5s", ...), or None.
    """

    def __init__(self):
        self.line = None
        self.kind = None
        self.toolkit_code = None
        self.return_value = None
        self.syserrno = None
        self.fault_report = None
        self.fault_string = None
        self.refusal = None


def _flush_python_streams():
    for stream in (sys.stdout, sys.stderr):
        try:
            if stream is not None:
                stream.flush()
        except (OSError, ValueError):
            pass


def _take(data, pattern):
    """The first match of `pattern` in `data`, and `data` without it."""
    match = pattern.search(data)
    if match is None:
        return None, data
    return match, data[: match.start()] + data[match.end() :]


def _contents(f):
    f.seek(0)
    data = f.read()
    f.seek(0)
    f.truncate()
    return data


def _write_all(fd, data):
    while data:
        try:
            written = os.write(fd, data)
        except OSError:
            return
        data = data[written:]


def call_captured(call):
    """Runs `call()` with descriptors 1 and 2 captured; returns its result
    and the Diagnostics. Anything captured that is not the library's is
    written to the real descriptors afterwards."""
    global _files, _libc
    diagnostics = Diagnostics()
    if not CAPTURES:
        return call(), diagnostics
    with _lock:
        if _files is None:
            _files = (tempfile.TemporaryFile(), tempfile.TemporaryFile())
            _libc = ctypes.CDLL(None)
        _flush_python_streams()
        _libc.fflush(None)
        saved = []
        for fd, f in zip((1, 2), _files):
            try:
                saved.append(os.dup(fd))
            except OSError:
                saved.append(None)  # closed in this process: left closed afterwards
            os.dup2(f.fileno(), fd)
        try:
            result = call()
        finally:
            _flush_python_streams()
            _libc.fflush(None)
            for fd, copy in zip((1, 2), saved):
                if copy is None:
                    os.close(fd)
                else:
                    os.dup2(copy, fd)
                    os.close(copy)
        out = _contents(_files[0])
        err = _contents(_files[1])
    line, out = _take(out, _STDOUT_LINE)
    if line is not None:
        diagnostics.line = line.group(1).decode("ascii")
        if line.group(2) is not None:
            diagnostics.kind = "exchange"
            diagnostics.toolkit_code = int(line.group(2))
        elif line.group(3) is not None:
            diagnostics.kind = "module"
            diagnostics.return_value = int(line.group(3))
            diagnostics.syserrno = int(line.group(4))
        else:
            diagnostics.kind = "connection"
            report, err = _take(err, _FAULT_REPORT)
            if report is not None:
                diagnostics.fault_report = report.group(0).decode("utf-8", "replace")
                diagnostics.fault_string = report.group(1).decode("utf-8", "replace").rstrip("\r\n")
            refusal, err = _take(err, _REFUSAL)
            if refusal is not None:
                diagnostics.refusal = refusal.group(1).decode("utf-8", "replace")
    # Not the library's: another thread's output, held back during the read.
    _write_all(1, out)
    _write_all(2, err)
    return result, diagnostics


def show(diagnostics):
    """Writes the library's lines of a read to sys.stdout and sys.stderr."""
    if diagnostics.line is not None and sys.stdout is not None:
        sys.stdout.write(diagnostics.line + "\n")
    for text in (diagnostics.fault_report, diagnostics.refusal and diagnostics.refusal + "\n"):
        if text and sys.stderr is not None:
            sys.stderr.write(text)
