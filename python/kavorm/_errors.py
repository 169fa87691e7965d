"""The library's return codes in words, and the exceptions of the package."""

# Causes of the toolkit codes e that a failed exchange returns as e - 10.
_TOOLKIT_CAUSES = {
    -1: "the connection ended before the reply was complete (or it was not complete within KAVORM_TIMEOUT_MS)",
    1: 'a SOAP Fault "SOAP-ENV:Client" or "Sender"',
    2: 'a SOAP Fault "SOAP-ENV:Server" or "Receiver"',
    3: "no SOAP envelope, no Body, an unexpected element or a fault that cannot be read,"
    " as when the service URI base is not the module's",
    4: "a malformed number or byte, a wrong xsi:type or array item type",
    5: "a syntax error (undeclared prefix, bad end tag)",
    6: "the Body holds no element",
    7: "an array item position outside the array",
    8: 'a must-understand header, or a "SOAP-ENV:MustUnderstand" fault',
    12: "a SOAP Fault with another code, or with none",
    14: "HTTP status 200 with an empty body",
    20: "out of memory, or the reply passed the memory limit (KAVORM_MAX_REPLY_BYTES)",
    22: "an HTTP header line of the reply too long for the toolkit",
    24: "a multi-reference error",
    25: "a multi-reference error",
    26: "a multi-reference error",
    29: "a malformed HTTP status line (no status from 100 to 599), or a chunked body out of step with its sizes",
    31: 'HTTP "Content-Encoding: gzip" or "deflate"',
    32: "a DIME attachment package, which the library's messages never are",
    36: "a MIME attachment package, which the library's messages never are",
    39: 'an "Envelope" of an unknown namespace, or a "VersionMismatch" fault',
    44: "more attribute names or multi-reference attributes in the reply than the library reads",
}

_CONNECT_FAILED = "the connection could not be opened (or an argument is unusable)"


def _toolkit_cause(code):
    if code in _TOOLKIT_CAUSES:
        return _TOOLKIT_CAUSES[code]
    if 100 <= code <= 599:
        return f"HTTP status {code}"
    return None


def _module_failure(syserrno):
    return f"the module answered with a non-zero return value and syserrno {syserrno}"


_SUCCESS = "success: the value's bytes were copied"


def describe_return_code(code):
    """The readings of a return code of the library, in words.

    The library folds success and three kinds of failure into one number,
    and their ranges overlap: success (0), a failed connection (-1), a failed
    exchange (the toolkit's code minus 10) and a module's refusal (its
    syserrno minus 20). The first reading is the likelier one; the others
    follow in parentheses. The library's line on standard output tells them
    apart (KavormError.diagnostics).
    """
    readings = []
    if code == 0:
        readings.append(_SUCCESS)
    if code == -1:
        readings.append(_CONNECT_FAILED)
    cause = _toolkit_cause(code + 10)
    if cause is not None:
        readings.append(f"the exchange failed with toolkit code {code + 10}: {cause}")
    readings.append(_module_failure(code + 20))
    return readings[0] + "".join(f" (or: {other})" for other in readings[1:])


def _reason_of(code, diagnostics):
    """The reason of a failed read from the library's line, where there is one."""
    kind = diagnostics.kind if diagnostics is not None else None
    if kind == "connection":
        if diagnostics.fault_string:
            return f"the connection could not be opened: {diagnostics.fault_string}"
        if diagnostics.refusal:
            return f"the library refused the call: {diagnostics.refusal}"
        return "the connection could not be opened (the library refused the arguments before connecting)"
    if kind == "exchange":
        e = diagnostics.toolkit_code
        cause = _toolkit_cause(e) or f"toolkit error {e}"
        return f"the exchange failed with toolkit code {e}: {cause}"
    if kind == "module":
        return f"{_module_failure(diagnostics.syserrno)} (iReturnValue {diagnostics.return_value})"
    return describe_return_code(code)


class KavormError(Exception):
    """A read that failed: `code` is the library's return value (0 for a
    module's refusal with syserrno 20, and for a failure that is not the
    library's, such as a value that changed between reads), `reason` the
    failure in words, from the library's diagnostic line where it wrote
    one, and `diagnostics` what it wrote (see kavorm._output.Diagnostics;
    None where nothing was captured)."""

    def __init__(self, code, host=None, key=None, diagnostics=None, reason=None):
        self.code = code
        self.diagnostics = diagnostics
        self.reason = reason if reason is not None else _reason_of(code, diagnostics)
        self.host = host
        self.key = key
        where = f"reading {key!r} from {host!r}" if host is not None else "reading"
        super().__init__(f"{where} failed with {code}: {self.reason}")


class LibraryNotFoundError(OSError):
    """The KavormCommonPrivate library could not be loaded."""
