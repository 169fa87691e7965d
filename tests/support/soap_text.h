// SOAP 1.1 message text as the module and the library write it: namespace
// URIs and declarations, elements, SOAP-encoded byte arrays, the envelope,
// the configuration-value reply and HTTP framing. One builder for the tests
// and the fuzz targets' seeds (the module simulator writes its replies
// through the library's serializers).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#ifndef KAVORM_SERVICE_URI_BASE
#  error "KAVORM_SERVICE_URI_BASE must be set by the build"
#endif

namespace kavorm::soap_text {

// The namespace URIs of the namespace table's rows.
inline const std::string kSoap11Env = "http://schemas.xmlsoap.org/soap/envelope/";
inline const std::string kSoap11Enc = "http://schemas.xmlsoap.org/soap/encoding/";
inline const std::string kSoap12Env = "http://www.w3.org/2003/05/soap-envelope";
inline const std::string kXsi = "http://www.w3.org/2001/XMLSchema-instance";
inline const std::string kXsd = "http://www.w3.org/2001/XMLSchema";

// The service namespace URI of `schema` ("VormCommon", "VormCommonPrivate",
// "VormPrivate"): "<base><schema>.xsd".
inline std::string serviceUri(const std::string& schema) {
    return std::string(KAVORM_SERVICE_URI_BASE) + schema + ".xsd";
}
inline const std::string kServiceUri = serviceUri("VormCommonPrivate");

inline const std::string kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// ' xmlns:PREFIX="URI"'.
std::string declaration(const std::string& prefix, const std::string& uri);

// The declarations of SOAP-ENV (bound to `envUri`), SOAP-ENC, xsi and xsd.
std::string declarations(const std::string& envUri = kSoap11Env);

// The declarations of VormCommon, VormCommonPrivate and VormPrivate.
std::string serviceDeclarations();

// "<name attributes>content</name>"; `attributes` start with a blank.
std::string element(const std::string& name, const std::string& content, const std::string& attributes = "");

// One "<item>n</item>" per byte.
std::string items(const std::vector<int>& bytes);

// A SOAP-encoded byte array: xsi:type "SOAP-ENC:Array", "SOAP-ENC:offset"
// "[0]" when `withOffset` (as the library writes), SOAP-ENC:arrayType
// "xsd:unsignedByte[<count>]" and one item per byte; `attributes` first.
std::string byteArray(const std::string& name, const std::vector<int>& bytes, bool withOffset,
                      const std::string& attributes = "");

// A fixed array of `size` bytes as written: xsi:type and SOAP-ENC:arrayType
// only, every item, `bytes` first and zeros after them; `attributes` first.
std::string fixedByteArray(const std::string& name, size_t size, const std::vector<int>& bytes,
                           const std::string& attributes = "");

// A status record: "<name><iReturnValue>r</iReturnValue><syserrno>e</syserrno></name>".
std::string status(const std::string& name, int returnValue, int syserrno, const std::string& attributes = "");

// The XML declaration and "SOAP-ENV:Envelope" with `declarations` around `inner`.
std::string envelope(const std::string& declarations, const std::string& inner);

// "<SOAP-ENV:Body>content</SOAP-ENV:Body>".
std::string body(const std::string& content);

// The configuration-value reply element around `children`.
std::string byteArrayResponse(const std::string& children, const std::string& attributes = "");

// `body` behind an HTTP response header with the status line and header
// lines given (each ending in CRLF), and a Content-Length unless told not to.
std::string http(const std::string& statusLine, const std::string& headers, const std::string& body,
                 bool withLength = true);

// `body` in chunks of `piece` bytes, with the last chunk.
std::string chunked(const std::string& body, size_t piece);

}  // namespace kavorm::soap_text
