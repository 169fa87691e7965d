// Reads the module service's requests from a connection with the library's
// own readers: the runtime's HTTP request parsing when a header comes first,
// our envelope reading, the element dispatch for the request element and
// our record and array readers for its fields. So any well-formed rpc/encoded
// request is understood, whatever its prefixes and item types.
#pragma once

#include "request_limits.h"
#include "soapH.h"

#include <string>

namespace kavorm::simulator {

struct Request {
    int error = 0;                    // 0, or the toolkit's code for a request that could not be read
    bool http = false;                // the request came behind an HTTP request header
    bool keepAlive = true;            // the client may send another request on the connection
    bool configurationValue = false;  // a "VormCommonPrivate:GetConfigurationValue"
    std::string key;                  // its key's bytes before the first zero
    std::string element;              // the request element's name (or where an unreadable request stopped)
    std::string elementNamespace;     // the namespace of that name's prefix, as the request declares it
    int type = 0;                     // the record read (SOAP_TYPE_...), 0 when none
    const void* record = nullptr;     // that record, until the next request is read
    bool timedOut = false;            // the request did not come whole within its time
};

// Connections whose requests are being read right now, in this process.
int openConnections();

class RequestReader {
  public:
    // Reads from the connected socket `fd`, with the service URIs of the
    // namespace `table`, under the limits of a request (request_limits.h).
    RequestReader(int fd, const struct Namespace* table, const RequestTiming& timing);
    ~RequestReader();
    RequestReader(const RequestReader&) = delete;
    RequestReader& operator=(const RequestReader&) = delete;

    // False when the reader could not be set up (out of memory).
    bool ready() const { return soap_ != nullptr; }

    // The next request; false when the connection ended before one began.
    bool next(Request& request);

  private:
    bool read(Request& request);

    int fd_;
    struct soap* soap_;
};

}  // namespace kavorm::simulator
