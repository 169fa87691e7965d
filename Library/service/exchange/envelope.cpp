#include "service/exchange/envelope.h"

#include "service/encoding/plain_output.h"
#include "service/encoding/xml_reading.h"
#include "service/exchange/envelope_start.h"
#include "service/plugins/http_reply.h"
#include "service/plugins/start_tags.h"
#include "service/vocabulary/dispatch.h"

#include <cstdint>
#include <cstring>

namespace kavorm::envelope {
namespace {

const char kSoap11Envelope[] = "http://schemas.xmlsoap.org/soap/envelope/";
const char kSoap11Encoding[] = "http://schemas.xmlsoap.org/soap/encoding/";
const char kSoap12Envelope[] = "http://www.w3.org/2003/05/soap-envelope";
const char kSoap12Encoding[] = "http://www.w3.org/2003/05/soap-encoding";

// The namespace URI that the Envelope element's own start tag declares for
// its prefix (or as the default namespace), or null.
const char* envelopeUri(const struct soap* soap) {
    // Compared in place: no allocation (and so no exception) on the read path.
    const char* colon = std::strchr(soap->tag, ':');
    const size_t prefixLength = colon ? static_cast<size_t>(colon - soap->tag) : 0;
    for (const struct soap_attribute* a = soap->attributes; a; a = a->next) {
        if (a->visible != 2 || !a->value || std::strncmp(a->name, "xmlns", 5) != 0)
            continue;
        const char* rest = a->name + 5;
        bool declares = colon ? rest[0] == ':' && std::strncmp(rest + 1, soap->tag, prefixLength) == 0 &&
                                    rest[1 + prefixLength] == '\0'
                              : rest[0] == '\0';
        if (declares)
            return a->value;
    }
    return nullptr;
}

// The namespace of the Envelope element itself settles the version: SOAP 1.1
// or 1.2, or 0 for another URI that row 1 admits; the encoding row's URI in
// use follows the version. Row 1's URI in use stays what the declarations
// made it, so that a later declaration of another envelope URI binds to the
// row once the primary URI was declared again.
int settleVersion(struct soap* soap) {
    struct Namespace* rows = soap->local_namespaces;
    if (!rows || !rows[0].id || !rows[1].id)
        return SOAP_OK;
    const char* uri = envelopeUri(soap);
    if (!uri)
        uri = rows[0].out ? rows[0].out : rows[0].ns;
    if (!uri)
        return SOAP_OK;
    if (std::strcmp(uri, kSoap11Envelope) == 0)
        return starts::settle(soap, 1, kSoap11Encoding);
    if (std::strcmp(uri, kSoap12Envelope) == 0)
        return starts::settle(soap, 2, kSoap12Encoding);
    return starts::settle(soap, soap->version, nullptr);
}

bool plainByte(unsigned char c) { return c >= 0x20 && c <= 0x7E && c != '&' && c != '<' && c != '"'; }

// Whether the n bytes at `text` are written byte for byte as an attribute
// value: printable ASCII without "&", "<" and the double quote. Eight bytes
// at a time: a byte below 0x20, above 0x7E or equal to one of the three is
// found by the exact word tests for a byte less than, more than or equal to
// a value.
bool plainBytes(const char* text, size_t n) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
    auto hasZero = [&](std::uint64_t v) { return ((v - kOnes) & ~v & kHigh) != 0; };
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, text + i, sizeof w);
        if (((w - kOnes * 0x20) & ~w & kHigh) || (((w + kOnes * (127 - 0x7E)) | w) & kHigh) ||
            hasZero(w ^ (kOnes * '&')) || hasZero(w ^ (kOnes * '<')) || hasZero(w ^ (kOnes * '"')))
            return false;
    }
    for (; i < n; ++i) {
        if (!plainByte(static_cast<unsigned char>(text[i])))
            return false;
    }
    return true;
}

// Appends `text` to the start tag being built; false when it does not fit,
// or, with `plainOnly`, when the runtime would not write it byte for byte.
bool append(char* buffer, size_t size, size_t& used, const char* text, bool plainOnly = false) {
    const size_t n = std::strlen(text);
    if (n > size - used || (plainOnly && !plainBytes(text, n)))
        return false;
    std::memcpy(buffer + used, text, n);
    used += n;
    return true;
}

// The XML declaration `prolog` (may be null) and the Envelope start tag with a
// declaration for every row of `rows`, as the runtime's first element writes
// them, into `buffer`; false when the runtime's writer must do it (a text it
// would escape, or no room).
bool plainEnvelopeStart(const char* prolog, const struct Namespace* rows, char* buffer, size_t size, size_t& used) {
    used = 0;
    if ((prolog && !append(buffer, size, used, prolog)) || !append(buffer, size, used, "<SOAP-ENV:Envelope"))
        return false;
    for (const struct Namespace* ns = rows; ns && ns->id; ++ns) {
        const char* uri = ns->out ? ns->out : ns->ns;
        if (!*ns->id || !uri || !*uri)
            continue;
        if (!append(buffer, size, used, " xmlns:") || !append(buffer, size, used, ns->id, true) ||
            !append(buffer, size, used, "=\"") || !append(buffer, size, used, uri, true) ||
            !append(buffer, size, used, "\""))
            return false;
    }
    return append(buffer, size, used, ">");
}

constexpr size_t kMaxStart = 2048;

// The start tag of the build's own namespace table (namespaces.cpp: its rows
// and texts never change) and one prolog, made once for the process.
struct OwnTableStart {
    bool plain = false;       // the tag is written in one piece
    bool withProlog = false;  // made with a prolog, kept in `prolog`
    char prolog[256] = {};
    char bytes[kMaxStart] = {};
    size_t used = 0;
};

OwnTableStart makeOwnTableStart(const char* prolog) {
    OwnTableStart start;
    if (prolog) {
        const size_t n = std::strlen(prolog);
        if (n >= sizeof start.prolog)
            return start;
        std::memcpy(start.prolog, prolog, n + 1);
        start.withProlog = true;
    }
    start.plain = plainEnvelopeStart(prolog, namespaces, start.bytes, sizeof start.bytes, start.used);
    return start;
}

// Whether `rows` are the build's own table as the runtime copied it for the
// context: the same texts, and no row with a URI in use yet.
bool ownTable(const struct Namespace* rows) {
    if (!rows)
        return false;
    size_t i = 0;
    for (; rows[i].id; ++i) {
        if (!namespaces[i].id || rows[i].id != namespaces[i].id || rows[i].ns != namespaces[i].ns || rows[i].out)
            return false;
    }
    return !namespaces[i].id;
}

// The start tag for the context into `buffer` (size kMaxStart); null when the
// runtime's writer must write it. For the build's own table and the prolog
// the made tag was made with, the made tag's bytes; else made now.
const char* startFor(struct soap* soap, char* buffer, size_t& used) {
    if (soap->ns || !xml::plainElementOutput(soap))
        return nullptr;
    if (ownTable(soap->local_namespaces)) {
        static const OwnTableStart own = makeOwnTableStart(soap->prolog);
        const bool sameProlog =
            own.withProlog ? soap->prolog && std::strcmp(soap->prolog, own.prolog) == 0 : !soap->prolog;
        if (sameProlog) {
            used = own.used;
            return own.plain ? own.bytes : nullptr;
        }
    }
    return plainEnvelopeStart(soap->prolog, soap->local_namespaces, buffer, kMaxStart, used) ? buffer : nullptr;
}

}  // namespace

int beginOut(struct soap* soap) {
    if (soap->version == 0)
        return SOAP_OK;
    char buffer[kMaxStart];
    size_t used = 0;
    const char* start = startFor(soap, buffer, used);
    if (!start)
        return soap_envelope_begin_out(soap);
    // What the runtime's element start leaves, for the first element.
    soap->part = SOAP_IN_ENVELOPE;
    soap->level++;
    soap->ns = 1;
    soap->null = 0;
    soap->position = 0;
    return soap_send_raw(soap, start, used);
}

int endOut(struct soap* soap) {
    if (soap_element_end_out(soap, "SOAP-ENV:Envelope"))
        return soap->error;
    soap->part = SOAP_END_ENVELOPE;
    return SOAP_OK;
}

int beginIn(struct soap* soap) {
    soap->part = SOAP_IN_ENVELOPE;
    if (starts::beginMessage(soap))
        return soap->error;
    // The Envelope's start tag, read straight from the receive buffer in
    // its usual form (envelope_start.h), else by the runtime.
    if (readStart(soap) == DirectStart::Failed || xml::beginElement(soap, "SOAP-ENV:Envelope")) {
        int rc = soap->error;
        if (rc == SOAP_TAG_MISMATCH && std::strcmp(xml::localName(soap->tag), "Envelope") == 0) {
            rc = SOAP_VERSIONMISMATCH;
        } else if (rc != SOAP_EOM && http::headerRead(soap)) {
            // The body after the header does not begin with an envelope, for
            // whatever reason (the end of input included): the status, or the
            // empty body's code when a chunked body ended before any byte.
            int status = http::headerStatus(soap);
            rc = http::emptyChunkedBody(soap) && status == 200 ? SOAP_NO_DATA : status;
        }
        return soap->error = rc;
    }
    if (soap->null && (soap->mode & SOAP_XML_STRICT))
        return soap->error = SOAP_NULL;
    if (settleVersion(soap))
        return soap->error;
    if (!soap->body)
        return soap->error = SOAP_TAG_MISMATCH;  // an empty-element envelope holds no Body
    return SOAP_OK;
}

int headerIn(struct soap* soap) {
    soap->part = SOAP_IN_HEADER;
    if (xml::beginElement(soap, "SOAP-ENV:Header")) {
        // No header: the element stays for the Body's reader.
        if (soap->error != SOAP_TAG_MISMATCH && soap->error != SOAP_NO_TAG)
            return soap->error;
    } else if (soap->body) {
        while (dispatch::skipUnrecognised(soap) == SOAP_OK)
            continue;
        if (soap->error != SOAP_NO_TAG || soap_element_end_in(soap, "SOAP-ENV:Header"))
            return soap->error;
    }
    soap->part = SOAP_END_HEADER;
    return soap->error = SOAP_OK;
}

int bodyBeginIn(struct soap* soap) {
    soap->part = SOAP_IN_BODY;
    if (xml::beginElement(soap, "SOAP-ENV:Body")) {
        if (soap->error == SOAP_NO_TAG)
            soap->error = SOAP_TAG_MISMATCH;  // the envelope ends without a Body
        return soap->error;
    }
    if (!soap->body)
        soap->part = SOAP_NO_BODY;
    return SOAP_OK;
}

int endIn(struct soap* soap) {
    if (soap->part != SOAP_NO_BODY) {
        soap->part = SOAP_END_BODY;
        if (xml::endElement(soap, "SOAP-ENV:Body"))
            return soap->error;
    }
    soap->part = SOAP_END_ENVELOPE;
    if (xml::endElement(soap, "SOAP-ENV:Envelope") || soap_end_recv(soap))
        return soap->error;
    return starts::endMessage(soap);
}

}  // namespace kavorm::envelope
