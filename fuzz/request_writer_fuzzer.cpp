// Fuzz target: the configuration-value request written for an arbitrary key
// (any bytes, zeros included), on a context set up as the exported read sets
// one up. The request sent must be bare XML that reads back as the same
// key; the reply offered is the end of input.
#include "memory_transport.h"

#include "service/exchange/envelope.h"
#include "service/exchange/exchange.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Aborts (a finding) when the request does not carry `key` of `size` bytes.
void expectKey(const std::string& request, const uint8_t* key, size_t size) {
    if (request.compare(0, 5, "<?xml") != 0) {
        std::fprintf(stderr, "request does not begin with the XML declaration\n");
        std::abort();
    }
    struct soap soap;
    kavorm::fuzz::MemoryTransport transport(&soap, reinterpret_cast<const uint8_t*>(request.data()), request.size());
    soap_begin(&soap);
    VormCommonPrivate__GetConfigurationValue read;
    soap_default_VormCommonPrivate__GetConfigurationValue(&soap, &read);
    if (soap_begin_recv(&soap) || kavorm::envelope::beginIn(&soap) || soap_recv_header(&soap) ||
        kavorm::envelope::bodyBeginIn(&soap) ||
        !soap_in_VormCommonPrivate__GetConfigurationValue(&soap, "VormCommonPrivate:GetConfigurationValue", &read,
                                                          nullptr) ||
        kavorm::envelope::endIn(&soap)) {
        std::fprintf(stderr, "request does not read back: error %d\n", soap.error);
        std::abort();
    }
    if (!read.key || static_cast<size_t>(read.key->__size) != size ||
        (size && std::memcmp(read.key->__ptr, key, size) != 0)) {
        std::fprintf(stderr, "request carries another key\n");
        std::abort();
    }
    soap_destroy(&soap);
    soap_end(&soap);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    struct soap soap;
    if (kavorm::exchange::setUpContext(&soap))
        return 0;
    kavorm::fuzz::MemoryTransport transport(&soap, nullptr, 0);

    unsignedByteArray key;
    key.__ptr = const_cast<unsigned char*>(data);
    key.__size = static_cast<int>(size);
    key.__offset = 0;
    VormCommonPrivate__ByteArrayResponse reply;
    int rc = soap_call_VormCommonPrivate__GetConfigurationValue(&soap, nullptr, nullptr, &key, &reply);
    if (rc != SOAP_EOF) {
        std::fprintf(stderr, "an empty reply gave %d\n", rc);
        std::abort();
    }
    expectKey(transport.sent(), data, size);
    soap_destroy(&soap);
    soap_end(&soap);
    return 0;
}
