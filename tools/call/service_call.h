// One request of the module's service, any element of the vocabulary, sent
// as the library sends its own: a fresh context set up as the library's read
// sets up its own (the time limits of KAVORM_TIMEOUT_MS, the namespace table
// with KAVORM_SERVICE_URI_BASE), one connection, the request as bare XML,
// and the reply read through the element dispatch, whatever element it is.
#pragma once

#include "record_catalogue.h"

#include "service/vocabulary/call_namespaces.h"
#include "soapH.h"

#include <string>

namespace kavorm::call {

struct CallResult {
    bool connected = false;
    int code = 0;                              // the toolkit's code: 0 when a reply was read
    const catalogue::Record* reply = nullptr;  // the reply's element, when it is one of the vocabulary
    const void* data = nullptr;                // the reply record, in the call's memory
    std::string replyElement;                  // the name of the element read
    std::string faultCode, faultString, faultDetail;
};

class ServiceCall {
  public:
    ServiceCall();
    ~ServiceCall();
    ServiceCall(const ServiceCall&) = delete;
    ServiceCall& operator=(const ServiceCall&) = delete;

    // Where the request's record and its bytes are allocated.
    struct soap* soap() {
        return &soap_;
    }

    // Connects to `endpoint` ("HOST:PORT"), sends `data`, a record of type
    // `request`, and reads the reply, which stays in the call's memory.
    CallResult run(const std::string& endpoint, const catalogue::Record& request, const void* data);

  private:
    vocabulary::CallNamespaces namespaces_;  // outlasts the context, which points at it
    struct soap soap_;
    bool ready_ = false;
};

}  // namespace kavorm::call
