#include "reply_reader.h"

#include "dispatch.h"
#include "envelope.h"
#include "exchange.h"
#include "fault_reading.h"
#include "http_reply.h"
#include "reply_memory.h"

#include <cstring>
#include <new>

namespace kavorm::exchange {
namespace {

// The bytes a context receives instead of a connection's, kept as a plugin
// of the context so that its receive callback finds them, with the call's
// namespace table, which must last as long as the context.
const char kByteSourceId[] = "kavorm-byte-source";

struct ByteSource {
    const char* next = nullptr;
    size_t left = 0;
    size_t perReceive = 0;
    vocabulary::CallNamespaces namespaces;
};

ByteSource* sourceOf(struct soap* soap) { return static_cast<ByteSource*>(soap_lookup_plugin(soap, kByteSourceId)); }

size_t receiveBytes(struct soap* soap, char* buffer, size_t capacity) {
    ByteSource* source = sourceOf(soap);
    if (!source)
        return 0;
    size_t n = capacity < source->left ? capacity : source->left;
    if (source->perReceive && n > source->perReceive)
        n = source->perReceive;
    std::memcpy(buffer, source->next, n);
    source->next += n;
    source->left -= n;
    return n;
}

int sendNowhere(struct soap*, const char*, size_t) { return SOAP_OK; }

void deleteSource(struct soap*, struct soap_plugin* p) { delete static_cast<ByteSource*>(p->data); }

// A copy of the context shares the source (no fcopy); only the original frees it.
int registerSource(struct soap*, struct soap_plugin* p, void*) {
    auto* source = new (std::nothrow) ByteSource;
    if (!source)
        return SOAP_EOM;
    p->id = kByteSourceId;
    p->data = source;
    p->fdelete = deleteSource;
    return SOAP_OK;
}

}  // namespace

namespace {

int readReplyMessage(struct soap* soap, VormCommonPrivate__ByteArrayResponse* reply) {
    soap_default_VormCommonPrivate__ByteArrayResponse(soap, reply);
    http::resetReply(soap);
    int received = soap_begin_recv(soap);
    if ((soap->error = http::headerOutcome(soap, received)) != SOAP_OK)
        return soap->error;
    if (envelope::beginIn(soap) || envelope::headerIn(soap) || envelope::bodyBeginIn(soap))
        return soap->error;
    // An empty-element Body holds no element; what follows it is not its content.
    if (soap->part == SOAP_NO_BODY)
        return soap->error = SOAP_NO_TAG;
    unsigned int bodyLevel = soap->level;
    if (!soap_in_VormCommonPrivate__ByteArrayResponse(soap, "VormCommonPrivate:ByteArrayResponse", reply, nullptr)) {
        // Another element directly inside the Body may be a fault.
        if (soap->error == SOAP_TAG_MISMATCH && soap->level == bodyLevel)
            return faults::readInPlaceOfReply(soap, SOAP_TAG_MISMATCH);
        return soap->error;
    }
    if (dispatch::readIndependentElements(soap) || envelope::endIn(soap))
        return soap->error;
    return SOAP_OK;
}

}  // namespace

int readReply(struct soap* soap, VormCommonPrivate__ByteArrayResponse* reply) {
    memory::watchReceives(soap);
    int code = http::bodyOutcome(soap, readReplyMessage(soap, reply));
    return soap->error = memory::outcome(soap, code);
}

int readReplyFromBytes(struct soap* soap, const char* bytes, size_t size, VormCommonPrivate__ByteArrayResponse* reply,
                       size_t perReceive) {
    if (soap_register_plugin_arg(soap, registerSource, nullptr))
        return soap->error;
    ByteSource* source = sourceOf(soap);
    switch (setUpCall(soap, source->namespaces)) {
    case CallSetUp::NoMemory: return soap->error = SOAP_EOM;
    case CallSetUp::Refused: return soap->error = SOAP_NAMESPACE;
    case CallSetUp::Ready: break;
    }
    source->next = bytes;
    source->left = size;
    source->perReceive = perReceive;
    soap->fsend = sendNowhere;
    soap->frecv = receiveBytes;
    soap->keep_alive = -1;  // as after the read's connect in keep-alive mode

    unsigned char empty = 0;
    unsignedByteArray key{&empty, 1, 0};
    int rc = soap_call_VormCommonPrivate__GetConfigurationValue(soap, nullptr, nullptr, &key, reply);
    source->left = 0;  // the bytes are the caller's only for this call
    return rc;
}

}  // namespace kavorm::exchange
