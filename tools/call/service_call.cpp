/*
 * Carries one request through the toolkit's context: run checks the endpoint, connects, writes the
 * message, reads the reply and folds the context's error and fault into a CallResult. The
 * ServiceCall owns that context and the memory behind it, where the reply record lies.
 * CallResult::data is therefore valid only while the ServiceCall exists, whereas the strings are
 * copies.
 */
#include "service_call.h"

#include "service/exchange/endpoint.h"
#include "service/exchange/envelope.h"
#include "service/exchange/exchange.h"
#include "service/exchange/fault_reading.h"
#include "service/exchange/reply_reader.h"
#include "service/plugins/receive_chain.h"
#include "service/plugins/reply_memory.h"
#include "service/plugins/time_limits.h"
#include "service/vocabulary/dispatch.h"

namespace kavorm::call {
namespace {

// Each step returns nonzero on failure, so the chain stops at the first one and the context holds
// its error. run may call this twice, once to count and once to send, and both passes must write
// the same bytes.
int writeMessage(struct soap* soap, const catalogue::Record& request, const void* data) {
    if (envelope::beginOut(soap) || soap_putheader(soap) || soap_body_begin_out(soap) ||
        request.write(soap, request.name, -1, data, "") || soap_body_end_out(soap) || envelope::endOut(soap))
        return soap->error;
    return SOAP_OK;
}

// The reply: an HTTP header when one comes first, the envelope, the Body's
// element through the element dispatch (a SOAP Fault where the dispatch
// knows no element), the independent elements and the envelope's end.
int readMessage(struct soap* soap, CallResult& result) {
    if (exchange::beginReplyBody(soap))
        return soap->error;
    const unsigned int bodyLevel = soap->level;
    int type = 0;
    void* element = dispatch::readElement(soap, nullptr, &type);
    // Copied at once, as reading further elements overwrites the tag. It is set even when the
    // dispatch knows no such element.
    result.replyElement = soap->tag;
    if (!element) {
        // A mismatch at the Body's own level means the element itself is unknown, so it may be a
        // Fault. A mismatch further down lies inside a known element and stays an error.
        if (soap->error == SOAP_TAG_MISMATCH && soap->level == bodyLevel)
            return faults::readInPlaceOfReply(soap, SOAP_TAG_MISMATCH);
        return soap->error;
    }
    result.reply = catalogue::byType(type);
    result.data = element;
    if (dispatch::readIndependentElements(soap) || envelope::endIn(soap))
        return soap->error;
    return SOAP_OK;
}

// The toolkit's fault accessors return the place of a string; both the place and the string may be
// null.
const char* text(const char** place) { return place && *place ? *place : ""; }

}  // namespace

ServiceCall::ServiceCall() { ready_ = exchange::setUpCall(&soap_, namespaces_) == exchange::CallSetUp::Ready; }

// soap_destroy comes first: it deletes the C++ objects the context manages, and soap_end then
// frees the remaining data.
ServiceCall::~ServiceCall() {
    soap_destroy(&soap_);
    soap_end(&soap_);
}

CallResult ServiceCall::run(const std::string& endpoint, const catalogue::Record& request, const void* data) {
    CallResult result;
    struct soap* soap = &soap_;
    if (!ready_) {
        result.code = SOAP_EOM;
        return result;
    }
    if (!exchange::everyEndpointNamesHostAndPort(soap, endpoint.c_str())) {
        result.code = SOAP_TCP_ERROR;
        result.faultString = "no host in \"" + endpoint + "\"";
        return result;
    }
    if (soap_connect(soap, endpoint.c_str(), nullptr)) {
        faults::markConnectFailure(soap);
        time_limits::reportExpiredConnect(soap);
        result.code = soap->error;
        result.faultString = text(soap_faultstring(soap));
        return result;
    }
    result.connected = true;
    soap_begin(soap);
    soap_serializeheader(soap);
    request.mark(soap, data);
    int rc;
    // With SOAP_IO_LENGTH the message is first written only to be counted, because the HTTP header
    // gives its length before the body. Other modes skip this pass.
    if (soap_begin_count(soap) || ((soap->mode & SOAP_IO_LENGTH) && writeMessage(soap, request, data)) ||
        soap_end_count(soap)) {
        rc = soap->error;
    } else if (soap_connect(soap, "", nullptr) || writeMessage(soap, request, data) || soap_end_send(soap)) {
        // soap_closesock returns the error the context already held, so closing the connection
        // does not lose the cause.
        rc = soap_closesock(soap);
    } else {
        receive::outcome(soap, readMessage(soap, result));
        rc = soap_closesock(soap);
    }
    result.code = memory::outcome(soap, rc);
    // A reply can fail after its element was read, for instance at the envelope's end. The record
    // is then withdrawn, while `replyElement` keeps the name.
    if (result.code != SOAP_OK) {
        result.reply = nullptr;
        result.data = nullptr;
    }
    if (soap->fault) {
        result.faultCode = text(soap_faultcode(soap));
        result.faultString = text(soap_faultstring(soap));
        result.faultDetail = text(soap_faultdetail(soap));
    }
    return result;
}

}  // namespace kavorm::call
