// The call sequence of the configuration-value exchange, step by step on the
// runtime's message operations, with our own envelope, header and fault
// handling between them.
#include "service/exchange/exchange.h"

#include "service/encoding/item_runs.h"
#include "service/encoding/plain_output.h"
#include "service/exchange/endpoint.h"
#include "service/exchange/envelope.h"
#include "service/exchange/reply_reader.h"
#include "service/plugins/attachments.h"
#include "service/plugins/http_reply.h"
#include "service/plugins/receive_chain.h"
#include "service/plugins/reply_memory.h"
#include "service/plugins/socket_open.h"
#include "service/plugins/start_tags.h"
#include "service/plugins/time_limits.h"

#include <atomic>
#include <charconv>
#include <cstring>
#include <sys/types.h>
#ifndef _WIN32
#  include <sys/socket.h>
#endif

namespace kavorm::exchange {
namespace {

constexpr int kSocketBufferSize = 65536;

std::atomic<bool> bodyInOnePiece{true};

// Whether the runtime writes `text` as an attribute value byte for byte:
// printable ASCII without markup characters and quotes.
bool plainValue(const char* text) {
    for (; *text; ++text) {
        const auto c = static_cast<unsigned char>(*text);
        if (c < 0x20 || c > 0x7E || c == '&' || c == '<' || c == '>' || c == '"' || c == '\'')
            return false;
    }
    return true;
}

// Whether the mark step reached every pointer once: then the runtime writes
// each value in place, without id or reference, and nothing after the
// request element.
bool everyPointerSingle(const struct soap* soap) {
    for (const struct soap_plist* const& slot : soap->pht) {
        for (const struct soap_plist* pp = slot; pp; pp = pp->next) {
            if (pp->mark1 || pp->mark2)
                return false;
        }
    }
    return true;
}

// The start of the request's Body, request element and key, as the
// runtime's writers make it.
class BodyStart {
  public:
    bool add(const char* text) { return add(text, std::strlen(text)); }
    bool add(const char* text, size_t n) {
        if (n > sizeof bytes_ - used_)
            return false;
        std::memcpy(bytes_ + used_, text, n);
        used_ += n;
        return true;
    }
    bool addNumber(long long value) {
        char digits[24];
        const auto r = std::to_chars(digits, digits + sizeof digits, value);
        return add(digits, static_cast<size_t>(r.ptr - digits));
    }
    const char* bytes() const { return bytes_; }
    size_t size() const { return used_; }

  private:
    char bytes_[1024];
    size_t used_ = 0;
};

const char kBodyEnd[] = "</key></VormCommonPrivate:GetConfigurationValue></SOAP-ENV:Body>";

// Writes the Body with the request element (soap_body_begin_out, the request
// element with its key, soap_body_end_out) in two pieces around the key's
// items, where the runtime would write the same bytes and leave the same
// state: SOAP 1.1, no header, an output without modes, callbacks or pending
// attributes that change elements (xml::plainElementOutput), ids or xsi:type,
// every pointer reached once, a key with items, an encoding style written as
// it is. False, with nothing written, where the runtime's writers must do it.
bool writeBodyInOnePiece(struct soap* soap, const VormCommonPrivate__GetConfigurationValue* request, int& rc) {
    const unsignedByteArray* key = request->key;
    const struct Namespace* rows = soap->local_namespaces;
    constexpr soap_mode kOwnWriting = SOAP_XML_TREE | SOAP_XML_GRAPH | SOAP_XML_NOTYPE | SOAP_SEC_WSUID;
    if (!bodyInOnePiece.load(std::memory_order_relaxed) || soap->version != 1 || soap->header || soap->nlist ||
        ((soap->mode | soap->omode) & kOwnWriting) || !xml::plainElementOutput(soap) ||
        soap->level + 3 > soap->maxlevel || !key || !key->__ptr || key->__size < 0 || !soap->encodingStyle || !rows ||
        !rows[0].id || !rows[1].id)
        return false;
    const char* style = *soap->encodingStyle ? soap->encodingStyle : rows[1].out ? rows[1].out : rows[1].ns;
    if (!style || !plainValue(style) || !everyPointerSingle(soap))
        return false;
    BodyStart start;
    if (!start.add("<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"") || !start.add(style) ||
        !start.add("\"><VormCommonPrivate:GetConfigurationValue>"
                   "<key xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:offset=\"[") ||
        !start.addNumber(key->__offset) || !start.add("]\" SOAP-ENC:arrayType=\"xsd:unsignedByte[") ||
        !start.addNumber(static_cast<long long>(key->__size) + key->__offset) || !start.add("]\">"))
        return false;
    // What the runtime's Body start and element starts leave.
    soap->encodingStyle = style;
    soap->part = SOAP_IN_BODY;
    soap->null = 0;
    soap->position = 0;
    soap->level += 3;
    rc = soap_send_raw(soap, start.bytes(), start.size());
    if (rc)
        return true;
    const auto count = static_cast<size_t>(key->__size);
    if (items::canWritePlainItems(soap, SOAP_TYPE_xsd__unsignedByte)) {
        rc = items::writePlainItems(soap, key->__ptr, count);
    } else {
        for (size_t i = 0; i < count && !rc; ++i)
            rc = soap_out_xsd__unsignedByte(soap, "item", -1, &key->__ptr[i], "");
    }
    if (rc)
        return true;
    soap->level -= 3;
    soap->part = SOAP_END_BODY;
    rc = soap_send_raw(soap, kBodyEnd, sizeof kBodyEnd - 1);
    return true;
}

// Writes the whole request message (envelope, Body, request element).
int writeRequest(struct soap* soap, const VormCommonPrivate__GetConfigurationValue* request) {
    if (envelope::beginOut(soap) || soap_putheader(soap))
        return soap->error;
    int rc = SOAP_OK;
    if (writeBodyInOnePiece(soap, request, rc)) {
        if (rc)
            return soap->error;
    } else if (soap_body_begin_out(soap) ||
               soap_put_VormCommonPrivate__GetConfigurationValue(soap, request,
                                                                 "VormCommonPrivate:GetConfigurationValue", "") ||
               soap_body_end_out(soap)) {
        return soap->error;
    }
    return envelope::endOut(soap);
}

}  // namespace

int prepareContext(struct soap* soap, size_t memoryLimit) {
#ifdef MSG_NOSIGNAL
    soap->socket_flags = MSG_NOSIGNAL;
#endif
    detachStandardStreams(soap);
    closeWithoutNeedlessShutdown(soap);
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

void writeBodiesInOnePiece(bool on) { bodyInOnePiece.store(on, std::memory_order_relaxed); }

CallSetUp setUpCall(struct soap* soap, vocabulary::CallNamespaces& namespaces) {
    const settings::Environment environment;  // the call's settings, taken at once
    size_t memoryLimit = 0;
    if (!memory::readLimit(&memoryLimit, environment))
        return CallSetUp::Refused;
    if (setUpContext(soap, memoryLimit))
        return CallSetUp::NoMemory;
    // The time limit runs from here, before the connect.
    if (!time_limits::apply(soap, environment) || !namespaces.applyTo(soap, environment))
        return CallSetUp::Refused;
    openSocketsDirectly(soap);
    return CallSetUp::Ready;
}

}  // namespace kavorm::exchange

// The service's client call, ours under the name soapcpp2 gives it: the
// build leaves the generated client code out, and the read's diagnostic
// line names the exchange by this name (exchange.h).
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
