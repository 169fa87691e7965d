#include "request_reader.h"

#include "service/exchange/envelope.h"
#include "service/runtime/context_plugin.h"
#include "service/vocabulary/dispatch.h"

#include <atomic>

namespace kavorm::simulator {
namespace {

const char kHeaderFlagId[] = "kavorm-simulator-http";

std::atomic<int> connections{0};

// Notes that an HTTP request header was parsed, then parses it as the
// runtime does.
struct HeaderFlag {
    bool seen = false;
    int (*parse)(struct soap*) = nullptr;
};

HeaderFlag* flagOf(struct soap* soap) { return plugins::stateOf<HeaderFlag>(soap, kHeaderFlagId); }

int parseHeader(struct soap* soap) {
    HeaderFlag* flag = flagOf(soap);
    flag->seen = true;
    return flag->parse(soap);
}

int attachFlag(struct soap* soap, HeaderFlag& flag, void*) {
    flag.parse = soap->fparse;
    soap->fparse = parseHeader;
    return SOAP_OK;
}

constexpr plugins::Spec<HeaderFlag> kHeaderFlag{kHeaderFlagId, false, attachFlag};

// The runtime closes a connection it considers ended; the connection is its
// owner's, so the context only lets go of it.
int forgetConnection(struct soap* soap) {
    soap->socket = SOAP_INVALID_SOCKET;
    return SOAP_OK;
}

std::string keyOf(const VormCommonPrivate__GetConfigurationValue* request) {
    std::string key;
    if (!request->key || !request->key->__ptr)
        return key;
    for (int i = 0; i < request->key->__size && request->key->__ptr[i]; ++i)
        key.push_back(static_cast<char>(request->key->__ptr[i]));
    return key;
}

// The element name where the read stopped, and the namespace its prefix
// (or the default namespace) is bound to, when any.
void noteElement(struct soap* soap, Request& request) {
    request.element = soap->tag;
    if (request.element.empty())
        return;
    const int error = soap->error;
    const char* uri = soap_current_namespace_tag(soap, soap->tag);
    request.elementNamespace = uri ? uri : "";
    soap->error = error;
}

}  // namespace

int openConnections() { return connections.load(); }

RequestReader::RequestReader(int fd, const struct Namespace* table, const RequestTiming& timing) : fd_(fd) {
    ++connections;
    soap_ = soap_new1(SOAP_IO_KEEPALIVE);
    if (!soap_)
        return;
    soap_->fclose = forgetConnection;
    soap_->socket_flags = MSG_NOSIGNAL;
    if (soap_set_namespaces(soap_, table) || plugins::install<HeaderFlag, kHeaderFlag>(soap_) ||
        installRequestLimits(soap_, timing)) {
        soap_free(soap_);
        soap_ = nullptr;
    }
}

RequestReader::~RequestReader() {
    --connections;
    if (!soap_)
        return;
    soap_->socket = SOAP_INVALID_SOCKET;  // the connection is its owner's to close
    soap_destroy(soap_);
    soap_end(soap_);
    soap_free(soap_);
}

bool RequestReader::next(Request& request) {
    if (!soap_)
        return false;
    bool begun = read(request);
    // A limit that ended the request gives it its code, even where the
    // runtime took its end for the connection's.
    request.error = requestOutcome(soap_, request.error);
    request.timedOut = requestTimedOut(soap_);
    if (request.error)
        request.keepAlive = false;
    return begun || request.error != SOAP_OK;
}

bool RequestReader::read(Request& request) {
    request = Request{};
    struct soap* soap = soap_;
    soap->socket = SOAP_INVALID_SOCKET;
    soap_destroy(soap);
    soap_end(soap);
    soap_begin(soap);
    soap->socket = fd_;
    flagOf(soap)->seen = false;
    beginRequest(soap);
    soap->keep_alive = -1;  // as an accept sets it: HTTP/1.0 or "Connection: close" end it
    int rc = soap_begin_recv(soap);
    request.http = flagOf(soap)->seen;
    request.keepAlive = request.http ? soap->keep_alive != 0 : true;
    if (rc) {
        if (rc == SOAP_EOF && !request.http && soap->count == 0)
            return false;
        request.error = rc;
        request.keepAlive = false;
        return true;
    }
    if (envelope::beginIn(soap) || soap_recv_header(soap) || envelope::bodyBeginIn(soap)) {
        request.error = soap->error;
        noteElement(soap, request);
        request.keepAlive = false;
        return true;
    }
    int type = 0;
    soap->error = SOAP_OK;
    void* element = dispatch::readElement(soap, nullptr, &type);
    noteElement(soap, request);
    if (!element) {
        request.error = soap->error ? soap->error : SOAP_TAG_MISMATCH;
        request.keepAlive = false;
        return true;
    }
    request.type = type;
    request.record = element;
    if (type == SOAP_TYPE_VormCommonPrivate__GetConfigurationValue) {
        request.configurationValue = true;
        request.key = keyOf(static_cast<VormCommonPrivate__GetConfigurationValue*>(element));
    }
    if (dispatch::readIndependentElements(soap) || envelope::endIn(soap)) {
        request.error = soap->error;
        request.keepAlive = false;
    }
    return true;
}

}  // namespace kavorm::simulator
