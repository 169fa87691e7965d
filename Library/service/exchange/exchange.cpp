// The call sequence of the configuration-value exchange, step by step on the
// runtime's message operations, with our own envelope, header and fault
// handling between them.
#include "exchange.h"

#include "attachments.h"
#include "endpoint.h"
#include "envelope.h"
#include "http_reply.h"
#include "reply_memory.h"
#include "receive_chain.h"
#include "reply_reader.h"
#include "start_tags.h"
#include "time_limits.h"

#include <sys/types.h>
#ifndef _WIN32
#  include <sys/socket.h>
#endif

namespace kavorm::exchange {
namespace {

constexpr int kSocketBufferSize = 65536;

// Writes the whole request message (envelope, Body, request element).
int writeRequest(struct soap* soap, const VormCommonPrivate__GetConfigurationValue* request) {
    if (envelope::beginOut(soap) || soap_putheader(soap) || soap_body_begin_out(soap) ||
        soap_put_VormCommonPrivate__GetConfigurationValue(soap, request, "VormCommonPrivate:GetConfigurationValue",
                                                          "") ||
        soap_body_end_out(soap) || envelope::endOut(soap))
        return soap->error;
    return SOAP_OK;
}

}  // namespace

int prepareContext(struct soap* soap, size_t memoryLimit) {
#ifdef MSG_NOSIGNAL
    soap->socket_flags = MSG_NOSIGNAL;
#endif
    detachStandardStreams(soap);
    // The receive chain stands in front of the callbacks of the HTTP reply
    // and attachment plugins (receive_chain.h).
    if (http::install(soap) || attachments::install(soap) || starts::install(soap) || receive::install(soap))
        return soap->error;
    // The memory limit is the plugin registered last, so that the lookup of
    // every allocation finds it first. The fault record exists before
    // anything can fail: the runtime writes a failure's fault code through it
    // without testing for it.
    if (memory::install(soap, memoryLimit) || (soap_fault(soap), !soap->fault))
        return soap->error = SOAP_EOM;
    return SOAP_OK;
}

int setUpContext(struct soap* soap, size_t memoryLimit) {
    soap->mode = SOAP_IO_KEEPALIVE;
    soap->imode = SOAP_IO_KEEPALIVE;
    soap->omode = SOAP_IO_KEEPALIVE;
    soap->sndbuf = kSocketBufferSize;
    soap->rcvbuf = kSocketBufferSize;
    return prepareContext(soap, memoryLimit);
}

CallSetUp setUpCall(struct soap* soap, vocabulary::CallNamespaces& namespaces) {
    size_t memoryLimit = 0;
    if (!memory::readLimit(&memoryLimit))
        return CallSetUp::Refused;
    if (setUpContext(soap, memoryLimit))
        return CallSetUp::NoMemory;
    // The time limit runs from here, before the connect.
    if (!time_limits::apply(soap) || !namespaces.applyTo(soap))
        return CallSetUp::Refused;
    return CallSetUp::Ready;
}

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
    // The counting pass measures the length that an HTTP header announces.
    // Without an endpoint text no header is written and the count is never
    // read: beginning the count, which makes the send buffered, is all the
    // pass does, and the request is written once.
    const bool announced = endpoint && *endpoint;
    int rc;
    if (soap_begin_count(soap) ||
        (announced && (soap->mode & SOAP_IO_LENGTH) && kavorm::exchange::writeRequest(soap, &request)) ||
        soap_end_count(soap)) {
        rc = soap->error;
    } else if (soap_connect(soap, endpoint ? endpoint : "", action) ||  // empty: the open connection, no HTTP
               kavorm::exchange::writeRequest(soap, &request) || soap_end_send(soap)) {
        rc = soap_closesock(soap);
    } else {
        kavorm::exchange::readReply(soap, reply);
        rc = soap_closesock(soap);
    }
    // An allocation that failed anywhere in the exchange makes it fail with
    // out of memory, whatever the step it failed in made of it.
    return soap->error = kavorm::memory::outcome(soap, rc);
}
