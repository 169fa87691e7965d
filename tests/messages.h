// Builders for the module's replies, as bytes on the wire.
#pragma once

#include <string>
#include <vector>

namespace kavorm::test {

const std::string kServiceUri = std::string(KAVORM_SERVICE_URI_BASE) + "VormCommonPrivate.xsd";
const std::string kSoap11Env = "http://schemas.xmlsoap.org/soap/envelope/";
const std::string kSoap11Enc = "http://schemas.xmlsoap.org/soap/encoding/";
const std::string kSoap12Env = "http://www.w3.org/2003/05/soap-envelope";
const std::string kXsi = "http://www.w3.org/2001/XMLSchema-instance";
const std::string kXsd = "http://www.w3.org/2001/XMLSchema";

// The XML declaration and an envelope declaring the usual prefixes (SOAP-ENV,
// SOAP-ENC, xsi, xsd, VormCommonPrivate) around `inner` (header and Body).
inline std::string envelopeAround(const std::string& inner, const std::string& extraDeclarations = "",
                                  const std::string& envUri = kSoap11Env) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"" + envUri + "\" xmlns:SOAP-ENC=\"" + kSoap11Enc +
           "\" xmlns:xsi=\"" + kXsi + "\" xmlns:xsd=\"" + kXsd + "\" xmlns:VormCommonPrivate=\"" + kServiceUri +
           "\"" + extraDeclarations + ">" + inner + "</SOAP-ENV:Envelope>";
}

inline std::string bodyAround(const std::string& content, const std::string& extraDeclarations = "") {
    return envelopeAround("<SOAP-ENV:Body>" + content + "</SOAP-ENV:Body>", extraDeclarations);
}

inline std::string status(int returnValue, int syserrno, const std::string& attributes = "") {
    return "<sResponse" + attributes + "><iReturnValue>" + std::to_string(returnValue) + "</iReturnValue><syserrno>" +
           std::to_string(syserrno) + "</syserrno></sResponse>";
}

inline std::string items(const std::vector<int>& bytes) {
    std::string text;
    for (int b : bytes)
        text += "<item>" + std::to_string(b) + "</item>";
    return text;
}

inline std::string byteArray(const std::vector<int>& bytes) {
    return "<sArray xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:unsignedByte[" +
           std::to_string(bytes.size()) + "]\">" + items(bytes) + "</sArray>";
}

inline std::string replyElement(const std::string& children, const std::string& attributes = "") {
    return "<VormCommonPrivate:ByteArrayResponse" + attributes + ">" + children +
           "</VormCommonPrivate:ByteArrayResponse>";
}

// A complete bare-XML reply with the status pair and the value bytes.
inline std::string reply(int returnValue, int syserrno, const std::vector<int>& bytes) {
    return bodyAround(replyElement(status(returnValue, syserrno) + byteArray(bytes)));
}

inline std::string fault(const std::string& code, const std::string& text = "module fault") {
    return bodyAround("<SOAP-ENV:Fault><faultcode>" + code + "</faultcode><faultstring>" + text +
                      "</faultstring></SOAP-ENV:Fault>");
}

// `body` behind an HTTP response header with the status line and header
// lines given (each ending in CRLF), and a Content-Length unless told not to.
inline std::string http(const std::string& statusLine, const std::string& headers, const std::string& body,
                        bool withLength = true) {
    std::string head = statusLine + "\r\n" + headers;
    if (withLength)
        head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return head + "\r\n" + body;
}

inline std::string chunked(const std::string& body, size_t piece) {
    std::string out;
    char size[32];
    for (size_t off = 0; off < body.size(); off += piece) {
        std::string part = body.substr(off, piece);
        std::snprintf(size, sizeof size, "%zx\r\n", part.size());
        out += size + part + "\r\n";
    }
    return out + "0\r\n\r\n";
}

}  // namespace kavorm::test
