// The call sequence of the configuration-value exchange, step by step on the
// runtime's message operations, with our own envelope, header and fault
// handling between them.
#include "exchange.h"

#include "dispatch.h"
#include "envelope.h"
#include "fault_reading.h"
#include "http_reply.h"

#include <sys/types.h>
#ifndef _WIN32
#include <sys/socket.h>
#endif

namespace kavorm::exchange {

int prepareContext(struct soap* soap) {
#ifdef MSG_NOSIGNAL
    soap->socket_flags = MSG_NOSIGNAL;
#endif
    return http::install(soap);
}

namespace {

// Writes the whole request message (envelope, Body, request element).
int writeRequest(struct soap* soap, const VormCommonPrivate__GetConfigurationValue* request) {
    if (soap_envelope_begin_out(soap) || soap_putheader(soap) || soap_body_begin_out(soap) ||
        soap_put_VormCommonPrivate__GetConfigurationValue(soap, request, "VormCommonPrivate:GetConfigurationValue",
                                                          "") ||
        soap_body_end_out(soap) || envelope::endOut(soap))
        return soap->error;
    return SOAP_OK;
}

int readReply(struct soap* soap, VormCommonPrivate__ByteArrayResponse* reply) {
    soap_default_VormCommonPrivate__ByteArrayResponse(soap, reply);
    http::resetReply(soap);
    int received = soap_begin_recv(soap);
    if ((soap->error = http::headerOutcome(soap, received)) != SOAP_OK)
        return soap->error;
    if (envelope::beginIn(soap) || soap_recv_header(soap) || envelope::bodyBeginIn(soap))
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

}  // namespace kavorm::exchange

int soap_call_VormCommonPrivate__GetConfigurationValue(struct soap* soap, const char* endpoint, const char* action,
                                                       unsignedByteArray* key,
                                                       VormCommonPrivate__ByteArrayResponse* reply) {
    VormCommonPrivate__GetConfigurationValue request;
    soap_default_VormCommonPrivate__GetConfigurationValue(soap, &request);
    request.key = key;

    soap_begin(soap);
    soap_serializeheader(soap);
    soap_serialize_VormCommonPrivate__GetConfigurationValue(soap, &request);
    if (soap_begin_count(soap))
        return soap->error;
    if ((soap->mode & SOAP_IO_LENGTH) && kavorm::exchange::writeRequest(soap, &request))
        return soap->error;
    if (soap_end_count(soap))
        return soap->error;
    // An empty endpoint keeps the open connection and writes no HTTP request line.
    if (soap_connect(soap, endpoint ? endpoint : "", action) || kavorm::exchange::writeRequest(soap, &request) ||
        soap_end_send(soap))
        return soap_closesock(soap);
    kavorm::exchange::readReply(soap, reply);
    return soap_closesock(soap);
}
