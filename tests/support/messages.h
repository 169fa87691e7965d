// Builders for the module's replies, as bytes on the wire, made of the
// shared SOAP text builder.
#pragma once

#include "support/soap_text.h"

#include <string>
#include <vector>

namespace kavorm::test {

using soap_text::chunked;
using soap_text::http;
using soap_text::items;
using soap_text::kServiceUri;
using soap_text::kSoap11Enc;
using soap_text::kSoap11Env;
using soap_text::kSoap12Env;
using soap_text::kXsd;
using soap_text::kXsi;

// The XML declaration and an envelope declaring the usual prefixes (SOAP-ENV,
// SOAP-ENC, xsi, xsd, VormCommonPrivate) around `inner` (header and Body).
inline std::string envelopeAround(const std::string& inner, const std::string& extraDeclarations = "",
                                  const std::string& envUri = kSoap11Env) {
    return soap_text::envelope(
        soap_text::declarations(envUri) + soap_text::declaration("VormCommonPrivate", kServiceUri) + extraDeclarations,
        inner);
}

inline std::string bodyAround(const std::string& content, const std::string& extraDeclarations = "") {
    return envelopeAround(soap_text::body(content), extraDeclarations);
}

inline std::string status(int returnValue, int syserrno, const std::string& attributes = "") {
    return soap_text::status("sResponse", returnValue, syserrno, attributes);
}

inline std::string byteArray(const std::vector<int>& bytes) { return soap_text::byteArray("sArray", bytes, false); }

inline std::string replyElement(const std::string& children, const std::string& attributes = "") {
    return soap_text::byteArrayResponse(children, attributes);
}

// A complete bare-XML reply with the status pair and the value bytes.
inline std::string reply(int returnValue, int syserrno, const std::vector<int>& bytes) {
    return bodyAround(replyElement(status(returnValue, syserrno) + byteArray(bytes)));
}

inline std::string fault(const std::string& code, const std::string& text = "module fault") {
    return bodyAround(soap_text::element(
        "SOAP-ENV:Fault", soap_text::element("faultcode", code) + soap_text::element("faultstring", text)));
}

}  // namespace kavorm::test
