/*
 * Turns fault mode texts into settings of a Behaviour and lays one set of settings over another.
 * applyMode writes only what its one text names, so texts applied in turn build up one Behaviour,
 * and the later text wins where two name the same setting. An unset optional means that this layer
 * says nothing about it; overriddenBy relies on that when it merges, and the code that reads a
 * setting supplies the default.
 */
#include "behaviour.h"

#include "number_text.h"

#include <utility>

using kavorm::tools::parseNumber;

namespace kavorm::simulator {
namespace {

// The test is for presence, not for the value: a set 0 or false in `from` still wins, so "delay=0"
// laid over "delay=500" gives 0. An empty `from` leaves `to` as it was.
template <typename T>
void take(std::optional<T>& to, const std::optional<T>& from) {
    if (from)
        to = from;
}

// A mode without an argument. The member it leaves empty is not touched when the mode is applied,
// so "fault-client" and "http-chunked" can be given together.
struct Named {
    const char* name;
    std::optional<Content> content;
    std::optional<Framing> framing;
};

// clang-format off
const Named kPlainModes[] = {
    {"value", Content::Value, std::nullopt},
    {"fault-client", Content::FaultClient, std::nullopt},
    {"fault-server", Content::FaultServer, std::nullopt},
    {"malformed", Content::Malformed, std::nullopt},
    {"auto", std::nullopt, Framing::Auto},
    {"bare", std::nullopt, Framing::Bare},
    {"http-length", std::nullopt, Framing::HttpLength},
    {"http-chunked", std::nullopt, Framing::HttpChunked},
    {"http-1.0", std::nullopt, Framing::Http10},
    {"http-close", std::nullopt, Framing::HttpClose},
    {"http-404", std::nullopt, Framing::Http404},
    {"http-500-fault", std::nullopt, Framing::Http500Fault},
};
// clang-format on

}  // namespace

// Merges setting by setting into a copy, so neither layer changes. Settings that belong together
// are not cleared together: "value" over "module-failure" replaces the content but keeps the
// return value -1 and syserrno 5 below it. A field added to Behaviour needs its own line here, or
// the upper layer's setting is lost.
Behaviour Behaviour::overriddenBy(const Behaviour& over) const {
    Behaviour b = *this;
    take(b.content, over.content);
    take(b.framing, over.framing);
    take(b.returnValue, over.returnValue);
    take(b.syserrno, over.syserrno);
    take(b.delayMs, over.delayMs);
    take(b.trickleMs, over.trickleMs);
    take(b.cutAfter, over.cutAfter);
    take(b.silence, over.silence);
    take(b.closeAtAccept, over.closeAtAccept);
    take(b.changing, over.changing);
    return b;
}

// Splits the text at its first '=' and tries the groups of modes in turn. Each branch checks its
// argument before it writes, so a text that is refused leaves `b` unchanged.
std::string applyMode(const std::string& mode, Behaviour& b) {
    const auto eq = mode.find('=');
    // Without an '=' `eq` is npos, and substr then takes the whole text as the name.
    const std::string name = mode.substr(0, eq);
    const bool hasArg = eq != std::string::npos;
    const std::string arg = hasArg ? mode.substr(eq + 1) : "";
    for (const Named& m : kPlainModes) {
        if (name != m.name)
            continue;
        if (hasArg)
            return "fault mode \"" + name + "\" takes no argument";
        take(b.content, m.content);
        take(b.framing, m.framing);
        return "";
    }
    if (name == "silence" || name == "close" || name == "changing") {
        // These modes can only switch a flag on. No mode text sets it back to false, so a mode in
        // an upper layer cannot undo "silence" from a lower one.
        if (hasArg)
            return "fault mode \"" + name + "\" takes no argument";
        (name == "silence" ? b.silence : name == "close" ? b.closeAtAccept : b.changing) = true;
        return "";
    }
    if (name == "delay" || name == "trickle") {
        // The upper bound, one hour, fits an int, so the cast below loses nothing.
        auto ms = parseNumber(arg, 0, 3600000);
        if (!ms)
            return "fault mode \"" + name + "=MS\" needs milliseconds from 0 to 3600000, not \"" + arg + "\"";
        (name == "delay" ? b.delayMs : b.trickleMs) = static_cast<int>(*ms);
        return "";
    }
    if (name == "cut") {
        // 0 is accepted: the connection then closes without a byte of the reply sent.
        auto n = parseNumber(arg, 0, 1L << 30);
        if (!n)
            return "fault mode \"cut=N\" needs a byte count, not \"" + arg + "\"";
        b.cutAfter = *n;
        return "";
    }
    if (name == "module-failure") {
        // module-failure or module-failure=RETURN,SYSERRNO
        long rv = -1, err = 5;
        if (hasArg) {
            const auto comma = arg.find(',');
            auto r = parseNumber(arg.substr(0, comma), -2147483648L, 2147483647L);
            // The second number may be left out: "module-failure=-3" has no comma, so the whole
            // argument is the return value and syserrno stays 5.
            auto e = comma == std::string::npos ? std::optional<long>(err)
                                                : parseNumber(arg.substr(comma + 1), -2147483648L, 2147483647L);
            // A return value of 0 is refused, while syserrno may be 0. Both ranges are those of a
            // 32-bit int, which keeps the casts below exact.
            if (!r || !e || *r == 0)
                return "fault mode \"module-failure=RETURN,SYSERRNO\" needs a non-zero return value and a syserrno, "
                       "not \"" +
                       arg + "\"";
            rv = *r;
            err = *e;
        }
        b.content = Content::ModuleFailure;
        b.returnValue = static_cast<int>(rv);
        b.syserrno = static_cast<int>(err);
        return "";
    }
    return "unknown fault mode \"" + name + "\"";
}

const char* modeSummary() {
    return "  silence              take the request, never answer\n"
           "  delay=MS             wait MS milliseconds before answering\n"
           "  trickle=MS           send the reply byte by byte, MS milliseconds apart\n"
           "  close                close each connection as soon as it is accepted\n"
           "  cut=N                send the first N bytes of the reply, then close\n"
           "  auto | bare          framing: as the request came (default) | bare XML\n"
           "  http-length          HTTP/1.1 200 with Content-Length\n"
           "  http-chunked         HTTP/1.1 200, chunked\n"
           "  http-1.0             HTTP/1.0 200 without length, closed after the body\n"
           "  http-close           HTTP/1.1 200 with Content-Length and Connection: close\n"
           "  http-404             HTTP/1.1 404 Not Found\n"
           "  http-500-fault       HTTP/1.1 500 around a SOAP Fault SOAP-ENV:Server\n"
           "  fault-client         a SOAP Fault SOAP-ENV:Client\n"
           "  fault-server         a SOAP Fault SOAP-ENV:Server\n"
           "  module-failure[=R,E] iReturnValue R (default -1), syserrno E (default 5)\n"
           "  malformed            a reply whose iReturnValue is no number\n"
           "  changing             the value followed by the number of the answer\n"
           "  value                the key's value (undoes a fault content)\n";
}

}  // namespace kavorm::simulator
