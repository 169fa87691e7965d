// Fuzz target: the reply reader, from the bytes a module sends (bare XML or
// behind an HTTP header), on a context set up as the exported read sets one
// up. The bytes are read twice, as they come at once and one byte per
// receive: how a connection cuts a reply must not change whether it is read
// and what is read. (Which failure a malformed reply gives may differ: a
// broken chunked body is the end of input or the HTTP status depending on
// where the receives end.)
#include "reply_reader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// What one read of the reply gave.
struct Outcome {
    int rc;
    int iReturnValue;
    int syserrno;
    std::string value;
    bool hasValue;
};

Outcome readOnce(const uint8_t* data, size_t size, size_t perReceive) {
    struct soap soap;
    VormCommonPrivate__ByteArrayResponse reply;
    soap_default_VormCommonPrivate__ByteArrayResponse(&soap, &reply);
    Outcome outcome{};
    outcome.rc =
        kavorm::exchange::readReplyFromBytes(&soap, reinterpret_cast<const char*>(data), size, &reply, perReceive);
    outcome.iReturnValue = reply.sResponse.iReturnValue;
    outcome.syserrno = reply.sResponse.syserrno;
    outcome.hasValue = reply.sArray.__ptr != nullptr;
    if (reply.sArray.__ptr && reply.sArray.__size > 0)
        outcome.value.assign(reinterpret_cast<const char*>(reply.sArray.__ptr),
                             static_cast<size_t>(reply.sArray.__size));
    soap_destroy(&soap);
    soap_end(&soap);
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Outcome whole = readOnce(data, size, 0);
    Outcome pieces = readOnce(data, size, 1);
    bool bothFailed = whole.rc != SOAP_OK && pieces.rc != SOAP_OK;
    if (!bothFailed &&
        (whole.rc != pieces.rc || whole.iReturnValue != pieces.iReturnValue || whole.syserrno != pieces.syserrno ||
         whole.hasValue != pieces.hasValue || whole.value != pieces.value)) {
        std::fprintf(stderr, "read at once: %d, one byte per receive: %d (or another value)\n", whole.rc, pieces.rc);
        std::abort();
    }
    return 0;
}
