// kavormcommonprivateGetConfigurationValue: one connection, one exchange, one
// return code.
#include "include/KavormCommonPrivate.h"

#include "read_outcome.h"
#include "service/exchange/endpoint.h"
#include "service/exchange/exchange.h"
#include "service/exchange/fault_reading.h"
#include "service/limits.h"
#include "service/plugins/time_limits.h"
#include "service/vocabulary/call_namespaces.h"

#include <cstdio>
#include <cstring>

namespace {

using kavorm::limits::kEndpointSize;
using kavorm::limits::kMaxHostLength;
static_assert(kEndpointSize <= SOAP_TAGLEN, "the runtime's endpoint and host buffers take the endpoint text");
static_assert(kMaxHostLength + sizeof ":5555" <= kEndpointSize, "the longest host and the port text fit the endpoint");

// Releases everything the toolkit allocated for the call's messages; the
// context's own destructor then ends it (soap_done), closing the connection.
struct MessageMemoryGuard {
    struct soap* soap;
    ~MessageMemoryGuard() {
        soap_destroy(soap);
        soap_end(soap);
    }
};

int refuseConnection() {
    std::printf("connection impossible\n");
    return -1;
}

int read(const char* pHost, const char* pKey, char* pValue, int iValueSize) {
    // Arguments the read cannot use are refused before any connection.
    if (!pHost || !pKey || (!pValue && iValueSize > 0))
        return refuseConnection();
    const size_t hostLength = std::strlen(pHost);
    if (hostLength > kMaxHostLength)
        return refuseConnection();

    // "%s:5555" into the 255-byte buffer: the host and the port text fit.
    char endpoint[kEndpointSize];
    std::memcpy(endpoint, pHost, hostLength);
    std::memcpy(endpoint + hostLength, ":5555", sizeof ":5555");

    kavorm::vocabulary::CallNamespaces callNamespaces;  // outlasts the context, which points at it
    struct soap soap;                                   // initialised with the toolkit's defaults by its constructor
    MessageMemoryGuard guard{&soap};
    VormCommonPrivate__ByteArrayResponse reply{};
    switch (kavorm::exchange::setUpCall(&soap, callNamespaces)) {
    case kavorm::exchange::CallSetUp::NoMemory:
        return kavorm::readOutcome(SOAP_EOM, reply, pValue, iValueSize);  // no memory for the context's set-up
    case kavorm::exchange::CallSetUp::Refused: return refuseConnection();
    case kavorm::exchange::CallSetUp::Ready: break;
    }
    // A host text from which the runtime takes no host ("", " ", ":1234",
    // "::1") or no port number ("host:70000") is refused like a null host.
    if (!kavorm::exchange::everyEndpointNamesHostAndPort(&soap, endpoint))
        return refuseConnection();

    if (soap_connect(&soap, endpoint, nullptr)) {
        std::printf("connection impossible\n");
        kavorm::faults::markConnectFailure(&soap);
        kavorm::time_limits::reportExpiredConnect(&soap);
        kavorm::faults::printReport(&soap, stderr);
        return -1;
    }

    unsignedByteArray key;
    key.__ptr = reinterpret_cast<unsigned char*>(const_cast<char*>(pKey));
    key.__size = static_cast<int>(std::strlen(pKey) + 1);
    key.__offset = 0;

    int rc = soap_call_VormCommonPrivate__GetConfigurationValue(&soap, nullptr, nullptr, &key, &reply);
    return kavorm::readOutcome(rc, reply, pValue, iValueSize);
}

}  // namespace

extern "C" int KAVORM_CDECL kavormcommonprivateGetConfigurationValue(const char* pHost, const char* pKey, char* pValue,
                                                                     int iValueSize) {
    // Our readers catch what they throw; nothing else should, but no
    // exception may reach the caller.
    try {
        return read(pHost, pKey, pValue, iValueSize);
    } catch (...) {
        VormCommonPrivate__ByteArrayResponse none{};
        return kavorm::readOutcome(SOAP_EOM, none, pValue, iValueSize);
    }
}
