/*
 * Turns a reply's XML into the bytes that go on the wire. A caller first lets resolve replace Auto
 * by a concrete framing, then passes that to frame, which would treat Auto as bare XML. Besides
 * the bytes, frame reports whether the connection must close after them.
 */
#include "framing.h"

#include <cstdio>

namespace kavorm::simulator {
namespace {

const char kXmlType[] = "Content-Type: text/xml; charset=utf-8\r\n";

// `statusLine` comes without its line end, while `extra` is empty or whole header lines that each
// end in CRLF.
std::string withLength(const char* statusLine, const std::string& extra, const std::string& body) {
    return std::string(statusLine) + "\r\n" + kXmlType + extra + "Content-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

std::string chunked(const std::string& body) {
    std::string text = std::string("HTTP/1.1 200 OK\r\n") + kXmlType + "Transfer-Encoding: chunked\r\n\r\n";
    // A body of 600 bytes goes out as chunks of 256, 256 and 88, with the hexadecimal sizes 100,
    // 100 and 58; the size leaves out the CRLF after the data. An empty body gives only the
    // closing zero chunk.
    const size_t piece = 256;
    for (size_t at = 0; at < body.size(); at += piece) {
        const std::string part = body.substr(at, piece);
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", part.size());
        text += size + part + "\r\n";
    }
    return text + "0\r\n\r\n";
}

}  // namespace

Framed frame(Framing framing, const std::string& xml) {
    switch (framing) {
    case Framing::Auto:
    case Framing::Bare: return {xml, false};
    case Framing::HttpLength: return {withLength("HTTP/1.1 200 OK", "", xml), false};
    case Framing::HttpChunked: return {chunked(xml), false};
    // No length is sent, so only the end of the connection tells the client where the body ends.
    case Framing::Http10: return {std::string("HTTP/1.0 200 OK\r\n") + kXmlType + "\r\n" + xml, true};
    case Framing::HttpClose: return {withLength("HTTP/1.1 200 OK", "Connection: close\r\n", xml), true};
    case Framing::Http404: {
        const std::string page = "<html><body>404 Not Found</body></html>\n";
        return {"HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(page.size()) +
                    "\r\n\r\n" + page,
                false};
    }
    case Framing::Http500Fault: return {withLength("HTTP/1.1 500 Internal Server Error", "", xml), false};
    }
    return {xml, false};
}

// A chosen framing wins over the request's form, so a bare request can get an HTTP reply and the
// reverse.
Framing resolve(Framing chosen, bool httpRequest, bool fault) {
    if (chosen != Framing::Auto)
        return chosen;
    if (!httpRequest)
        return Framing::Bare;
    return fault ? Framing::Http500Fault : Framing::HttpLength;
}

}  // namespace kavorm::simulator
