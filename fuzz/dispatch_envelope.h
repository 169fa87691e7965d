// The envelope that the element dispatch target puts around its input (the
// content of a reply's Body): it declares all seven prefixes of the
// namespace table. Shared with the differential test, which reads the same
// inputs as whole replies.
#pragma once

#include <string>

#ifndef KAVORM_SERVICE_URI_BASE
#  error "KAVORM_SERVICE_URI_BASE must be set by the build"
#endif

namespace kavorm::fuzz {

inline constexpr const char kDispatchEnvelopeStart[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
    " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\""
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
    " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
    " xmlns:VormCommon=\"" KAVORM_SERVICE_URI_BASE
    "VormCommon.xsd\""
    " xmlns:VormCommonPrivate=\"" KAVORM_SERVICE_URI_BASE
    "VormCommonPrivate.xsd\""
    " xmlns:VormPrivate=\"" KAVORM_SERVICE_URI_BASE "VormPrivate.xsd\"><SOAP-ENV:Body>";
inline constexpr const char kDispatchEnvelopeEnd[] = "</SOAP-ENV:Body></SOAP-ENV:Envelope>";

// `content` as the Body of that envelope.
inline std::string inDispatchEnvelope(const std::string& content) {
    return kDispatchEnvelopeStart + content + kDispatchEnvelopeEnd;
}

}  // namespace kavorm::fuzz
