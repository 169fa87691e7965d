#include "service/exchange/endpoint.h"

#include "service/limits.h"

#include <cstring>

namespace kavorm::exchange {
namespace {

// Where the runtime's soap_set_endpoint takes the port from: after the
// colon that ends the host, up to the next "/", ":" or "?" (the read
// appends ":5555" to every host text, so a port of the caller's own is
// followed by it). False when no colon ends the host: no port is read.
bool portText(const char* endpoint, const char*& port, size_t& n) {
    const char* s = std::strchr(endpoint, ':');
    s = s && s[1] == '/' && s[2] == '/' ? s + 3 : endpoint;
    const char* at = std::strchr(s, '@');
    if (at && *s != ':' && *s != '@')
        s = at + 1;  // a user part before the host
    const char* hostEnd = s + std::strcspn(s, "/:?");
    if (*hostEnd != ':')
        return false;
    port = hostEnd + 1;
    n = std::strcspn(port, "/:?");
    return true;
}

// A port number: 1 to limits::kHighestPort in decimal digits, nothing else
// (the runtime would take "70000" as 4464, "5555abc" as 5555 and "" as 0).
bool isPortNumber(const char* text, size_t n) {
    if (n == 0 || n > 5)  // the digits of limits::kHighestPort
        return false;
    unsigned value = 0;
    for (size_t i = 0; i < n; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    }
    return value >= 1 && value <= limits::kHighestPort;
}

}  // namespace

bool everyEndpointNamesHostAndPort(struct soap* soap, const char* endpoints) {
    // The same split as the runtime's connect: endpoints end at a blank, and
    // blanks after one lead to the next; trailing blanks add none.
    char endpoint[sizeof soap->endpoint];
    const char* s = endpoints;
    for (;;) {
        const char* end = std::strchr(s, ' ');
        size_t n = end ? static_cast<size_t>(end - s) : std::strlen(s);
        if (n == 0 || n >= sizeof endpoint)
            return false;
        std::memcpy(endpoint, s, n);
        endpoint[n] = '\0';
        soap_set_endpoint(soap, endpoint);
        if (!*soap->host)
            return false;
        const char* port = nullptr;
        size_t portLength = 0;
        if (portText(endpoint, port, portLength) && !isPortNumber(port, portLength))
            return false;
        if (!end)
            return true;
        while (*end == ' ')
            ++end;
        if (!*end)
            return true;
        s = end;
    }
}

void detachStandardStreams(struct soap* soap) {
    soap->recvfd = -1;
    soap->sendfd = -1;
}

}  // namespace kavorm::exchange
