// A SOAP context that writes into and reads from memory, for serializer tests.
#pragma once

#include "service/runtime/byte_source.h"
#include "soapH.h"
#include "support/soap_text.h"

#include <functional>
#include <sstream>
#include <string>

namespace kavorm::test {

// Writes with `write` after the mark step `mark` (may be empty), without the
// XML declaration and namespace declarations of a message's first element.
inline std::string writeToMemory(const std::function<void(struct soap*)>& mark,
                                 const std::function<int(struct soap*)>& write, int* rc = nullptr) {
    struct soap soap;
    std::ostringstream out;
    soap.os = &out;
    soap_begin(&soap);
    if (mark)
        mark(&soap);
    soap_begin_send(&soap);
    soap.ns = 1;
    int result = write(&soap);
    soap_end_send(&soap);
    if (rc)
        *rc = result;
    soap_destroy(&soap);
    soap_end(&soap);
    return out.str();
}

// Reads `xml` (SOAP 1.1 rules) with `read`; returns its status.
inline int readFromMemory(const std::string& xml, const std::function<bool(struct soap*)>& read, soap_mode mode = 0) {
    struct soap soap;
    soap_set_imode(&soap, mode);
    receive::ByteSource in{xml.data(), xml.size()};
    soap.user = &in;
    soap.frecv = [](struct soap* s, char* buffer, size_t n) {
        return static_cast<receive::ByteSource*>(s->user)->take(buffer, n);
    };
    soap_begin(&soap);
    if (soap_begin_recv(&soap))
        return soap.error;
    soap.version = 1;
    int rc = read(&soap) ? SOAP_OK : (soap.error ? soap.error : -100);
    soap_destroy(&soap);
    soap_end(&soap);
    return rc;
}

// Namespace declarations for the prefixes the tests use.
inline std::string declarations() { return soap_text::declarations(); }

}  // namespace kavorm::test
