#include "service/plugins/http_reply.h"

#include "service/plugins/attachments.h"
#include "service/runtime/context_plugin.h"

#include <cstdlib>
#include <cstring>

namespace kavorm::http {
namespace {

const char kPluginId[] = "kavorm-http-reply";

struct State {
    int (*parse)(struct soap*);
    int (*parseHeader)(struct soap*, const char*, const char*);
    int (*prepareReceive)(struct soap*, const char*, size_t);
    bool headerRead;
    bool keepAliveField;        // "Connection: keep-alive"
    bool closeField;            // "Connection: close"
    bool compressed;            // "Content-Encoding: gzip" or "deflate"
    bool chunked;               // "Transfer-Encoding: chunked"
    unsigned long long length;  // "Content-Length"
    int status;                 // final status of the header
    int code;                   // the exchange's code for the header, 0 to read on
    bool chunkedBytes;          // the chunked body has given at least one byte
    bool chunkedEnd;            // the chunked body ended with its last chunk
};

State* stateOf(struct soap* soap) { return plugins::stateOf<State>(soap, kPluginId); }

bool sameText(const char* a, const char* b) { return soap_tag_cmp(a, b) == 0; }

int parseHeaderField(struct soap* soap, const char* key, const char* value) {
    State* st = stateOf(soap);
    // Authentication challenges are for HTTP requests, which the read never
    // writes; the media type matters only to refuse attachment packages.
    // Neither reaches the runtime, which would take their parameters apart.
    if (sameText(key, "WWW-Authenticate") || sameText(key, "Proxy-Authenticate"))
        return SOAP_OK;
    if (sameText(key, "Content-Type"))
        return soap->status == 100 ? SOAP_OK : attachments::contentTypeCode(value);
    if (soap->status == 100)  // fields of an interim response do not describe the reply
        return st->parseHeader(soap, key, value);
    if (sameText(key, "Content-Encoding")) {
        if (sameText(value, "gzip") || sameText(value, "deflate"))
            st->compressed = true;
        return SOAP_OK;
    }
    if (sameText(key, "Connection")) {
        if (sameText(value, "keep-alive"))
            st->keepAliveField = true;
        else if (sameText(value, "close"))
            st->closeField = true;
    } else if (sameText(key, "Transfer-Encoding")) {
        st->chunked = sameText(value, "chunked");
    } else if (sameText(key, "Content-Length")) {
        st->length = std::strtoull(value, nullptr, 10);
    }
    return st->parseHeader(soap, key, value);
}

// Whether the final status line carries a status from 100 to 599: the
// number after its first blank, followed by a blank or the line's end. A
// request line ("DELETE / HTTP/1.1") has none; a number outside the range
// (10, 20, 65736) is no HTTP status and must not be taken for a code.
bool statusInRange(const char* line) {
    const char* s = std::strchr(line, ' ');
    if (!s)
        return false;
    while (*s == ' ' || *s == '\t')
        ++s;
    unsigned long status = 0;
    int digits = 0;
    for (; *s >= '0' && *s <= '9' && digits < 4; ++s, ++digits)
        status = status * 10 + static_cast<unsigned long>(*s - '0');
    bool ended = *s == '\0' || (static_cast<unsigned char>(*s) <= 32);
    return digits > 0 && ended && status >= 100 && status <= 599;
}

int parse(struct soap* soap) {
    State* st = stateOf(soap);
    int keepAlive = soap->keep_alive;
    st->headerRead = true;
    int rc = st->parse(soap);
    st->status = soap->status;
    if (rc != SOAP_EOF && !statusInRange(soap->msgbuf))
        rc = SOAP_HTTP_ERROR;  // a malformed status line
    if (rc == SOAP_OK) {
        int status = soap->status;
        bool hasBody = st->length > 0 || st->chunked;
        if (st->compressed)
            rc = SOAP_ZLIB_ERROR;
        else if (status == 200)
            rc = soap->body ? SOAP_OK : SOAP_NO_DATA;
        else if (!hasBody)
            rc = status;  // 201 to 299, 400 and 500 carry a message only with a length or chunks
    }
    if (rc == SOAP_OK) {
        // Keep-alive ends with "Connection: close", and after a status line of
        // another version than 1.1 unless the reply asked to keep it alive.
        bool version11 = std::strncmp(soap->msgbuf, "HTTP/1.1", 8) == 0;
        if (st->closeField)
            soap->keep_alive = 0;
        else if (st->keepAliveField)
            soap->keep_alive = keepAlive;
        else if (!version11)
            soap->keep_alive = 0;
    } else {
        soap->keep_alive = 0;
        // The runtime would read an error reply's body up to the end of the
        // connection; a status of 0 makes it return the code at once.
        soap->status = 0;
    }
    st->code = rc;
    return rc;
}

// Sees every piece of the body as it is received: in chunked mode a piece of
// no bytes is the last chunk (the runtime returns at once, without this call,
// when the connection ends inside the chunk framing).
int prepareReceive(struct soap* soap, const char* data, size_t length) {
    State* st = stateOf(soap);
    if ((soap->mode & SOAP_IO) == SOAP_IO_CHUNK) {
        if (length)
            st->chunkedBytes = true;
        else
            st->chunkedEnd = true;
    }
    return st->prepareReceive ? st->prepareReceive(soap, data, length) : SOAP_OK;
}

int attach(struct soap* soap, State& st, void*) {
    plugins::takeHook(soap->fparse, st.parse, parse);
    plugins::takeHook(soap->fparsehdr, st.parseHeader, parseHeaderField);
    plugins::takeHook(soap->fpreparerecv, st.prepareReceive, prepareReceive);
    return SOAP_OK;
}

constexpr plugins::Spec<State> kPlugin{kPluginId, true, attach};

}  // namespace

int install(struct soap* soap) { return plugins::install<State, kPlugin>(soap); }

void resetReply(struct soap* soap) {
    State* st = stateOf(soap);
    if (!st)
        return;
    st->headerRead = st->keepAliveField = st->closeField = st->compressed = st->chunked = false;
    st->chunkedBytes = st->chunkedEnd = false;
    st->length = 0;
    st->status = 0;
    st->code = 0;
}

int headerOutcome(struct soap* soap, int received) {
    State* st = stateOf(soap);
    if (!st || !st->headerRead)
        return received;
    soap->status = st->status;
    if (st->code)
        return st->code;
    return received;
}

bool headerRead(struct soap* soap) {
    State* st = stateOf(soap);
    return st && st->headerRead;
}

int headerStatus(struct soap* soap) {
    State* st = stateOf(soap);
    return st ? st->status : 0;
}

bool emptyChunkedBody(struct soap* soap) {
    State* st = stateOf(soap);
    return st && st->headerRead && st->chunkedEnd && !st->chunkedBytes;
}

}  // namespace kavorm::http
