#include "endpoint.h"

#include <cstring>

namespace kavorm::exchange {

bool everyEndpointNamesHost(struct soap* soap, const char* endpoints) {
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
