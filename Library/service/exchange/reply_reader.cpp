#include "service/exchange/reply_reader.h"

#include "service/exchange/envelope.h"
#include "service/exchange/exchange.h"
#include "service/exchange/fault_reading.h"
#include "service/plugins/http_reply.h"
#include "service/plugins/receive_chain.h"
#include "service/runtime/context_plugin.h"
#include "service/vocabulary/dispatch.h"

namespace kavorm::exchange {
namespace {

// The call's namespace table, which must last as long as the context, kept
// as a plugin of the context.
const char kNamespacesId[] = "kavorm-reply-namespaces";

// A copy of the context shares the table; only the original frees it.
constexpr plugins::Spec<vocabulary::CallNamespaces> kNamespaces{kNamespacesId, false};

int readReplyMessage(struct soap* soap, VormCommonPrivate__ByteArrayResponse* reply) {
    soap_default_VormCommonPrivate__ByteArrayResponse(soap, reply);
    if (beginReplyBody(soap))
        return soap->error;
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

int beginReplyBody(struct soap* soap) {
    http::resetReply(soap);
    int received = soap_begin_recv(soap);
    if ((soap->error = http::headerOutcome(soap, received)) != SOAP_OK)
        return soap->error;
    if (envelope::beginIn(soap) || envelope::headerIn(soap) || envelope::bodyBeginIn(soap))
        return soap->error;
    if (soap->part == SOAP_NO_BODY)
        return soap->error = SOAP_NO_TAG;
    return SOAP_OK;
}

int readReply(struct soap* soap, VormCommonPrivate__ByteArrayResponse* reply) {
    return receive::outcome(soap, readReplyMessage(soap, reply));
}

int readReplyFromBytes(struct soap* soap, const char* bytes, size_t size, VormCommonPrivate__ByteArrayResponse* reply,
                       size_t perReceive) {
    if (plugins::install<vocabulary::CallNamespaces, kNamespaces>(soap))
        return soap->error;
    auto* namespaces = plugins::stateOf<vocabulary::CallNamespaces>(soap, kNamespacesId);
    switch (setUpCall(soap, *namespaces)) {
    case CallSetUp::NoMemory: return soap->error = SOAP_EOM;
    case CallSetUp::Refused: return soap->error = SOAP_NAMESPACE;
    case CallSetUp::Ready: break;
    }
    receive::receiveFromBytes(soap, bytes, size, perReceive);
    soap->keep_alive = -1;  // as after the read's connect in keep-alive mode

    unsigned char empty = 0;
    unsignedByteArray key{&empty, 1, 0};
    int rc = soap_call_VormCommonPrivate__GetConfigurationValue(soap, nullptr, nullptr, &key, reply);
    receive::receiveFromBytes(soap, nullptr, 0, 0);  // the bytes are the caller's only for this call
    return rc;
}

}  // namespace kavorm::exchange
