#include "envelope.h"

#include "http_reply.h"
#include "xml_reading.h"

#include <cstring>

namespace kavorm::envelope {
namespace {

const char kSoap11Envelope[] = "http://schemas.xmlsoap.org/soap/envelope/";
const char kSoap11Encoding[] = "http://schemas.xmlsoap.org/soap/encoding/";
const char kSoap12Envelope[] = "http://www.w3.org/2003/05/soap-envelope";
const char kSoap12Encoding[] = "http://www.w3.org/2003/05/soap-encoding";

void setUriInUse(struct soap* soap, struct Namespace& row, const char* uri) {
    (void)soap;
    if (row.out)
        SOAP_FREE(soap, row.out);
    size_t n = std::strlen(uri) + 1;
    row.out = static_cast<char*>(SOAP_MALLOC(soap, n));
    if (row.out)
        std::memcpy(row.out, uri, n);
}

// The received envelope's namespace settles the version: SOAP 1.1 or 1.2, or
// 0 for another URI that row 1 admits; the encoding row follows the version.
void settleVersion(struct soap* soap) {
    struct Namespace* rows = soap->local_namespaces;
    if (!rows || !rows[0].id || !rows[1].id)
        return;
    const char* uri = rows[0].out ? rows[0].out : rows[0].ns;
    if (!uri)
        return;
    if (std::strcmp(uri, kSoap11Envelope) == 0) {
        soap->version = 1;
        setUriInUse(soap, rows[1], kSoap11Encoding);
    } else if (std::strcmp(uri, kSoap12Envelope) == 0) {
        soap->version = 2;
        setUriInUse(soap, rows[1], kSoap12Encoding);
    }
}

}  // namespace

int endOut(struct soap* soap) {
    if (soap_element_end_out(soap, "SOAP-ENV:Envelope"))
        return soap->error;
    soap->part = SOAP_END_ENVELOPE;
    return SOAP_OK;
}

int beginIn(struct soap* soap) {
    soap->part = SOAP_IN_ENVELOPE;
    if (xml::beginElement(soap, "SOAP-ENV:Envelope")) {
        int rc = soap->error;
        if (rc == SOAP_TAG_MISMATCH && std::strcmp(xml::localName(soap->tag), "Envelope") == 0)
            rc = SOAP_VERSIONMISMATCH;
        else if (rc != SOAP_EOF && http::headerRead(soap))
            rc = http::headerStatus(soap);
        return soap->error = rc;
    }
    if (soap->null && (soap->mode & SOAP_XML_STRICT))
        return soap->error = SOAP_NULL;
    settleVersion(soap);
    return SOAP_OK;
}

int bodyBeginIn(struct soap* soap) {
    soap->part = SOAP_IN_BODY;
    if (xml::beginElement(soap, "SOAP-ENV:Body"))
        return soap->error;
    if (!soap->body)
        soap->part = SOAP_NO_BODY;
    return SOAP_OK;
}

int endIn(struct soap* soap) {
    if (soap->part != SOAP_NO_BODY) {
        soap->part = SOAP_END_BODY;
        if (soap_element_end_in(soap, "SOAP-ENV:Body"))
            return soap->error;
    }
    soap->part = SOAP_END_ENVELOPE;
    if (soap_element_end_in(soap, "SOAP-ENV:Envelope"))
        return soap->error;
    return soap_end_recv(soap);
}

}  // namespace kavorm::envelope
