// The reply's bytes on the wire: bare XML or behind an HTTP response header.
#pragma once

#include "behaviour.h"

#include <string>

namespace kavorm::simulator {

struct Framed {
    std::string bytes;
    bool closeAfter = false;  // the framing ends the connection after the reply
};

// Frames `xml` (a reply; for Http404 it is not sent, for Http500Fault it
// should be a fault). `framing` is never Auto here.
Framed frame(Framing framing, const std::string& xml);

// The framing a reply gets: the chosen one, or for Auto the request's own
// form (an HTTP request gets HTTP/1.1 with a length, or a 500 for a fault).
Framing resolve(Framing chosen, bool httpRequest, bool fault);

}  // namespace kavorm::simulator
