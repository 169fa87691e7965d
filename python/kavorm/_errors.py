"""The library's return codes in words, and the exceptions of the package."""

# Causes of the toolkit codes e that a failed exchange returns as e - 10.
_TOOLKIT_CAUSES = {
    -1: "the connection ended before the reply was complete (or no byte came within KAVORM_TIMEOUT_MS)",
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


def describe_return_code(code):
    """The readings of a non-zero return code of the library, in words.

    The library folds three kinds of failure into one number, and their
    ranges overlap: a failed connection (-1), a failed exchange (the
    toolkit's code minus 10) and a module's refusal (its syserrno minus 20).
    The first reading is the likelier one; the others follow in parentheses.
    """
    readings = []
    if code == -1:
        readings.append(_CONNECT_FAILED)
    cause = _toolkit_cause(code + 10)
    if cause is not None:
        readings.append(f"the exchange failed with toolkit code {code + 10}: {cause}")
    readings.append(_module_failure(code + 20))
    return readings[0] + "".join(f" (or: {other})" for other in readings[1:])


class KavormError(Exception):
    """A read that failed: `code` is the library's return value, `reason`
    that value in words."""

    def __init__(self, code, host=None, key=None):
        self.code = code
        self.reason = describe_return_code(code)
        self.host = host
        self.key = key
        where = f"reading {key!r} from {host!r}" if host is not None else "reading"
        super().__init__(f"{where} failed with {code}: {self.reason}")


class LibraryNotFoundError(OSError):
    """The KavormCommonPrivate library could not be loaded."""
