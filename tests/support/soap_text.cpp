/*
 * Builds SOAP messages as nested strings: the small builders for declarations and elements make
 * the pieces, and the larger ones call them with fixed names and attributes. Text goes in as
 * given, without XML escaping, so content can be ready-made markup and a caller with special
 * characters must escape them first.
 */
#include "support/soap_text.h"

#include <cstdio>

namespace kavorm::soap_text {

std::string declaration(const std::string& prefix, const std::string& uri) {
    // The leading blank lets declarations follow one another, or an element's name as envelope()
    // places them, with no separator.
    return " xmlns:" + prefix + "=\"" + uri + "\"";
}

std::string declarations(const std::string& envUri) {
    return declaration("SOAP-ENV", envUri) + declaration("SOAP-ENC", kSoap11Enc) + declaration("xsi", kXsi) +
           declaration("xsd", kXsd);
}

std::string serviceDeclarations() {
    std::string text;
    for (const char* schema : {"VormCommon", "VormCommonPrivate", "VormPrivate"})
        text += declaration(schema, serviceUri(schema));
    return text;
}

std::string element(const std::string& name, const std::string& content, const std::string& attributes) {
    return "<" + name + attributes + ">" + content + "</" + name + ">";
}

std::string items(const std::vector<int>& bytes) {
    std::string text;
    // Values are written as they stand: {7, 300} becomes "<item>7</item><item>300</item>".
    for (int b : bytes)
        text += element("item", std::to_string(b));
    return text;
}

std::string byteArray(const std::string& name, const std::vector<int>& bytes, bool withOffset,
                      const std::string& attributes) {
    // The announced count comes from the vector, so it agrees with the items: three bytes give
    // "xsd:unsignedByte[3]".
    return element(name, items(bytes),
                   attributes + " xsi:type=\"SOAP-ENC:Array\"" + (withOffset ? " SOAP-ENC:offset=\"[0]\"" : "") +
                       " SOAP-ENC:arrayType=\"xsd:unsignedByte[" + std::to_string(bytes.size()) + "]\"");
}

std::string fixedByteArray(const std::string& name, size_t size, const std::vector<int>& bytes,
                           const std::string& attributes) {
    // Size 4 with {7, 9} writes 7, 9, 0, 0; bytes beyond the size are dropped, and the announced
    // count is the size either way.
    std::vector<int> all(size, 0);
    for (size_t i = 0; i < size && i < bytes.size(); ++i)
        all[i] = bytes[i];
    return element(name, items(all),
                   attributes + " xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:unsignedByte[" +
                       std::to_string(size) + "]\"");
}

std::string status(const std::string& name, int returnValue, int syserrno, const std::string& attributes) {
    return element(name,
                   element("iReturnValue", std::to_string(returnValue)) + element("syserrno", std::to_string(syserrno)),
                   attributes);
}

std::string envelope(const std::string& declarations, const std::string& inner) {
    return kXmlDeclaration + element("SOAP-ENV:Envelope", inner, declarations);
}

std::string body(const std::string& content) { return element("SOAP-ENV:Body", content); }

std::string byteArrayResponse(const std::string& children, const std::string& attributes) {
    return element("VormCommonPrivate:ByteArrayResponse", children, attributes);
}

std::string http(const std::string& statusLine, const std::string& headers, const std::string& body, bool withLength) {
    std::string head = statusLine + "\r\n" + headers;
    // The length covers the body alone, in bytes. Without it, the caller's headers have to say how
    // the body ends, as for a chunked one.
    if (withLength)
        head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return head + "\r\n" + body;
}

std::string chunked(const std::string& body, size_t piece) {
    std::string out;
    char size[32];
    // Ten bytes in pieces of 4 give chunks of 4, 4 and 2, as substr stops at the end. The piece
    // must be above zero for the loop to advance. Sizes are hexadecimal, so 26 bytes are announced
    // as "1a"; an empty body yields only the last chunk.
    for (size_t off = 0; off < body.size(); off += piece) {
        std::string part = body.substr(off, piece);
        std::snprintf(size, sizeof size, "%zx\r\n", part.size());
        out += size + part + "\r\n";
    }
    return out + "0\r\n\r\n";
}

}  // namespace kavorm::soap_text
