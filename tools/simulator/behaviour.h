// How the simulator answers one request: the reply's content, its framing on
// the wire and its timing. Set by fault modes ("MODE" or "MODE=ARG"), as
// defaults on the command line and per key in the values file.
#pragma once

#include <optional>
#include <string>

namespace kavorm::simulator {

enum class Content {
    Value,          // the key's value, or a module failure -1/2 for an unknown key
    FaultClient,    // a SOAP Fault "SOAP-ENV:Client"
    FaultServer,    // a SOAP Fault "SOAP-ENV:Server"
    ModuleFailure,  // iReturnValue and syserrno as given
    Malformed,      // the value reply with an iReturnValue that is no number
};

enum class Framing {
    Auto,          // bare for a bare request, HTTP/1.1 with a length for an HTTP request
    Bare,          // bare XML
    HttpLength,    // HTTP/1.1 200 with Content-Length
    HttpChunked,   // HTTP/1.1 200 with Transfer-Encoding: chunked
    Http10,        // HTTP/1.0 200 without length; the connection closes after the body
    HttpClose,     // HTTP/1.1 200 with Content-Length and Connection: close
    Http404,       // HTTP/1.1 404 Not Found with an HTML body
    Http500Fault,  // HTTP/1.1 500 with Content-Length around a SOAP Fault "SOAP-ENV:Server"
};

struct Behaviour {
    std::optional<Content> content;
    std::optional<Framing> framing;
    std::optional<int> returnValue, syserrno;  // ModuleFailure
    std::optional<int> delayMs;                // before the first byte of the reply
    std::optional<int> trickleMs;              // the reply byte by byte, this long between bytes
    std::optional<long> cutAfter;              // send this many bytes of the reply, then close
    std::optional<bool> silence;               // take the request, never answer
    std::optional<bool> closeAtAccept;         // close the connection as soon as it is accepted
    std::optional<bool> changing;              // the value followed by the number of this answer

    // Every setting of `over` replaces the same setting here.
    Behaviour overriddenBy(const Behaviour& over) const;
};

// Applies one mode text to `b`. Returns an empty string, or what is wrong
// with the text.
std::string applyMode(const std::string& mode, Behaviour& b);

// The modes' names and arguments, one per line, for --help.
const char* modeSummary();

}  // namespace kavorm::simulator
