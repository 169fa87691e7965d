// Reads the module service's requests from a connection with the library's
// own readers: the runtime's HTTP request parsing when a header comes first,
// our envelope reading, the element dispatch for the request element and
// our record and array readers for its fields. So any well-formed rpc/encoded
// request is understood, whatever its prefixes and item types.
#pragma once

#include "soapH.h"

#include <string>

namespace kavorm::simulator {

struct Request {
    int error = 0;                    // 0, or the toolkit's code for a request that could not be read
    bool http = false;                // the request came behind an HTTP request header
    bool keepAlive = true;            // the client may send another request on the connection
    bool configurationValue = false;  // a "VormCommonPrivate:GetConfigurationValue"
    std::string key;                  // its key's bytes before the first zero
    std::string element;              // the request element's name
};

class RequestReader {
  public:
    // Reads from the connected socket `fd`, with the service URIs of the
    // namespace `table`; a connection quiet for `idleMs` ends.
    RequestReader(int fd, const struct Namespace* table, int idleMs);
    ~RequestReader();
    RequestReader(const RequestReader&) = delete;
    RequestReader& operator=(const RequestReader&) = delete;

    // The next request; false when the connection ended before one began.
    bool next(Request& request);

  private:
    int fd_;
    struct soap* soap_;
};

}  // namespace kavorm::simulator
