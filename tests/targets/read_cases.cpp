/*
 * Builds tables of scripted module replies, each paired with the outcome a configuration-value
 * read must give: return code, output text and value bytes. Small helpers assemble the bytes, from
 * XML fragments through the envelope to HTTP headers and chunk framing, and wrap them in a
 * ModuleScript that says how the connection behaves afterwards. Three functions hand out the
 * tables: replies in general, decisions of the XML reader, and inputs at the edge of being
 * refused. Each table is built on its first call and shared from then on. hostText turns a case's
 * host into an address once the port is known.
 */
#include "targets/read_cases.h"

#include "support/messages.h"

#include <cstdint>
#include <cstdio>

namespace kavorm::test {
namespace {

// The module answers and keeps the connection open: a read that waits for
// more input after the reply shows as a module held to its limit.
ModuleScript answer(std::string reply) {
    // Fields not set here keep the defaults of ModuleScript. A case that needs one more setting
    // changes its own copy in a lambda, as ReplyInSmallPieces does with a pieceSize of 7, so the
    // change cannot reach another case.
    ModuleScript s;
    s.reply = std::move(reply);
    // With the connection held open, its end cannot tell the reader that the reply is over. The
    // reader has to stop by what it has read: the end of the envelope, the announced
    // Content-Length or the last chunk. A case that depends on the end of input needs
    // answerAndClose instead.
    s.holdOpen = true;
    return s;
}

// The plain successful reply: status 0 and errno 0, then the bytes 49, 50, 0, which are the text
// "12" with its terminating zero. Cases that vary only the transport wrap this string and expect
// the same three bytes back. The tables copy from it when they are first asked for, so that first
// call must come after this file's constants are initialized.
const std::string kOk12 = reply(0, 0, {49, 50, 0});
// Holds the status line without its line end. Replies put together by hand therefore add "\r\n"
// before their first header field, and once more after the last one to end the header.
const std::string kHttp11 = "HTTP/1.1 200 OK";

// Places `children` inside the reply element and that inside the Body of a SOAP 1.1 envelope.
// `attributes` go on the reply element itself, which lets a case give it an xsi:type or declare a
// namespace that its children then inherit. Cases that need something beside the reply element, or
// another envelope, call bodyAround or envelopeAround directly.
std::string withReply(const std::string& children, const std::string& attributes = "") {
    return bodyAround(replyElement(children, attributes));
}

// Works on its own copy of the text, so a shared constant such as kOk12 stays as it is. Text that
// does not contain `from` comes back unchanged and without any signal: a case built on a pattern
// that no longer matches would go on with the unaltered reply.
std::string replaceFirst(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    // Without this test a failed search would pass npos to replace, which throws
    // std::out_of_range.
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// `from` must not be empty: an empty pattern matches at each position, and the text would grow
// without end. `to` may contain `from`, because the search resumes behind the inserted text.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    // The step is the length of the replacement, not of the pattern, since the text has already
    // changed when the search goes on. Turning "\r\n" into "\n" in "32\r\nab\r\n" finds the first
    // pair at 2 and resumes at 3, then finds the second at 5 and resumes at 6, where nothing is
    // left. The result is "32\nab\n".
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

// kOk12 chunked in pieces of 50 bytes (hex 32) behind a 200 header, the
// first chunk announcing `size` instead.
std::string chunkedReplyWithFirstSize(const std::string& size) {
    // Only the size line changes; the first chunk still carries 50 bytes. With "20" it announces
    // 32 bytes, so 18 bytes of data stand where a line end is due. With "40" it announces 64, and
    // the count runs 14 bytes past the data, over the line end and into the next size line.
    // Sixteen digits ending in "32" still mean 50. The header stays outside the replacement, so
    // the search sees nothing but the chunked body, which begins with the size line it looks for.
    return kHttp11 + "\r\nTransfer-Encoding: chunked\r\n\r\n" +
           replaceFirst(chunked(kOk12, 50), "32\r\n", size + "\r\n");
}

// Chunks of `piece` bytes whose data runs into the next size line.
std::string chunkedWithoutLineEnds(const std::string& body, size_t piece) {
    // Sizes are correct here and only the line end after each chunk's data is left out. The body
    // "abcde" in pieces of 2 becomes "2\r\nab2\r\ncd1\r\ne0\r\n\r\n". A reader that merely counts
    // bytes would find its data intact, so the case shows whether the line end is checked as well.
    std::string out;
    // `piece` must be greater than 0, or the offset would stay where it is and the loop would not
    // end. An empty body skips the loop and leaves just the closing chunk of size 0.
    for (size_t off = 0; off < body.size(); off += piece) {
        // substr stops at the end of the body, so the last part can be shorter than `piece`. The
        // size line below is taken from the part for that reason: 120 bytes in pieces of 50 give
        // the sizes 32, 32 and 14 in hex.
        std::string part = body.substr(off, piece);
        // Room for the longest size line: a 64-bit size takes at most 16 hex digits, and the line
        // end and the terminating zero add three bytes.
        char size[32];
        // Chunk sizes are hexadecimal, and the z length modifier fits size_t whether it has 32 or
        // 64 bits.
        std::snprintf(size, sizeof size, "%zx\r\n", part.size());
        // The next size line follows the data directly, which is the defect under test. Adding
        // "\r\n" here would turn the output into well-formed chunking, and ChunkDataWithoutLineEnd
        // would no longer meet the malformed framing it expects.
        out += size + part;
    }
    // The closing chunk is complete, with its own line end and the blank line after it. The line
    // ends after the data thus remain the one thing wrong with the body.
    return out + "0\r\n\r\n";
}

// The distinct attribute names the library reads in one reply, and the bytes
// of a name that the runtime keeps (the library's limits.h).
constexpr size_t kMaxAttributeNames = 256;
// This length and the limit above must follow the library's own values. The limit counts the
// distinct names of a whole reply, so the attributes that the envelope and the array bring along
// count too. That is why the accepted case uses 200 long names rather than 256, while the refused
// one uses 257, which exceeds the limit whatever else the reply holds.
constexpr size_t kKeptNameBytes = 2047;

// ` a..a100="1" a..a101="1" ...`: `n` attributes whose names take the most
// bytes the runtime keeps of a name, and differ only at their end.
std::string longAttributes(size_t n) {
    // The result starts with a blank when `n` is above 0, so it can be put directly behind an
    // element name or another attribute. For 0 it is empty and the start tag stays as it was.
    std::string attributes;
    // Each name is 2044 letters and three digits, 2047 bytes in all. One byte more and the runtime
    // would no longer keep the last digit, so names that differ only there would become equal and
    // the count of distinct names would be wrong. Starting at 100 keeps the number at three digits
    // for `n` up to 900; the largest `n` in use, 257, ends at 356. With 200 attributes the names
    // alone come to 409,400 bytes.
    for (size_t i = 0; i < n; ++i)
        attributes += " " + std::string(kKeptNameBytes - 3, 'a') + std::to_string(100 + i) + "=\"1\"";
    return attributes;
}

}  // namespace

// The counterpart of answer() for replies in which the end of input matters: a reply without a
// length, one cut off in the middle, or one that announces "Connection: close". A cut reply must
// use it, because on a connection held open the reader would wait for the rest instead of meeting
// the end.
ModuleScript answerAndClose(std::string reply) {
    ModuleScript s;
    s.reply = std::move(reply);
    s.closeAfterReply = true;
    return s;
}

std::string hostText(const ReplyCase& c, unsigned port) {
    // Tests whether a host was given, not whether it has any text. HostEmpty gives an empty one,
    // and it must reach the call as an empty string rather than be replaced by the default
    // address.
    if (!c.host)
        return "127.0.0.1:" + std::to_string(port);
    // A copy, since the table is shared and const and the port can differ from one call to the
    // next.
    std::string text = *c.host;
    for (size_t at; (at = text.find("{port}")) != std::string::npos;)
        text.replace(at, 6, std::to_string(port));
    return text;
}

// `code` is the runtime's own error or the HTTP status, not what the call returns. The return code
// beside it in the tables is ten lower: 404 goes with 394, 3 with -7, and -1, the end of the
// connection, with -11. A new case has to state both numbers. Failures the module itself reports
// have another text and another rule, and do not use this function.
std::string callError(int code) {
    return "soap_call_VormCommonPrivate__GetConfigurationValue error : " + std::to_string(code) + "\n";
}

// Each row gives a name, the script, the return code, the output and the value bytes; a last
// number, where present, is the buffer size passed to the call. A nonzero iReturnValue marks a
// module failure, and the call then returns syserrno minus 20: 2 gives -18 and 19 gives -1. So 20
// gives 0 although the failure is printed and no value is copied. The smallest errno wraps:
// -2147483648 minus 20 becomes 2147483628, which is INT32_MAX - 19. With an iReturnValue of 0 the
// errno is ignored, as in ErrnoWithoutFailure.
const std::vector<ReplyCase>& replyCases() {
    // clang-format off
    static const std::vector<ReplyCase> cases = {
        // Bare XML and its leading bytes.
        {"BareXml", answer(kOk12), 0, "", {49, 50, 0}},
        {"BlankLinesBeforeDeclaration", answer("\r\n\n  \t" + kOk12), 0, "", {49, 50, 0}},
        {"ByteOrderMark", answer("\xEF\xBB\xBF" + kOk12), 0, "", {49, 50, 0}},
        {"ReplyInSmallPieces", [] { auto s = answer(kOk12); s.pieceSize = 7; return s; }(), 0, "", {49, 50, 0}},
        // Behind an HTTP header.
        {"HttpContentLength", answer(http(kHttp11, "Content-Type: text/xml\r\n", kOk12)), 0, "", {49, 50, 0}},
        // Bytes past the announced length, more than the read receives: still
        // unread when it closes, the module sees its end before the reset.
        // Not blanks: the tests that scan each reply from every byte would
        // pass a run of blanks once for each of its bytes.
        {"HttpContentLengthThenMoreBytes", answer(http(kHttp11, "", kOk12) + std::string(131072, 'x')), 0, "",
         {49, 50, 0}},
        {"HttpChunked", answer(http(kHttp11, "Transfer-Encoding: chunked\r\n", chunked(kOk12, 50), false)), 0, "",
         {49, 50, 0}},
        {"Http10", answerAndClose(http("HTTP/1.0 200 OK", "", kOk12)), 0, "", {49, 50, 0}},
        {"HttpConnectionClose", answerAndClose(http(kHttp11, "Connection: close\r\n", kOk12)), 0, "", {49, 50, 0}},
        {"HttpContinueFirst",
         answer("HTTP/1.1 100 Continue\r\n\r\n" + http(kHttp11, "", kOk12)), 0, "", {49, 50, 0}},
        {"HttpNotFound", answerAndClose("HTTP/1.1 404 Not Found\r\n\r\n"), 394, callError(404), {}},
        {"HttpNotFoundWithBody", answer(http("HTTP/1.1 404 Not Found", "", "<html>no</html>")), 394, callError(404), {}},
        {"Http500WithFault", answer(http("HTTP/1.1 500 Internal Server Error", "", fault("SOAP-ENV:Server"))), -8,
         callError(2), {}},
        {"Http500WithoutLength",
         answerAndClose(http("HTTP/1.1 500 Internal Server Error", "", fault("SOAP-ENV:Server"), false)), 490,
         callError(500), {}},
        {"Http202WithoutLength", answerAndClose(http("HTTP/1.1 202 Accepted", "", kOk12, false)), 192, callError(202),
         {}},
        {"Http200EmptyBody", answer("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"), 4, callError(14), {}},
        {"HttpGzip", answer(http(kHttp11, "Content-Encoding: gzip\r\n", kOk12)), 21, callError(31), {}},
        // The toolkit reads a header line into 8192 bytes: a longer one is 22.
        {"HttpHeaderLineLongButFitting", answer(http(kHttp11, "X-Trace: " + std::string(8000, 'a') + "\r\n", kOk12)), 0,
         "", {49, 50, 0}},
        {"HttpHeaderLineTooLong", answer(http(kHttp11, "X-Trace: " + std::string(9000, 'a') + "\r\n", kOk12)), 12,
         callError(22), {}},
        {"HttpDeflate", answer(http(kHttp11, "Content-Encoding: deflate\r\n", kOk12)), 21, callError(31), {}},
        {"HttpBodyNotXml", answer(http(kHttp11, "", "hello, module")), 190, callError(200), {}},
        {"HttpBodyOtherXml", answer(http(kHttp11, "", "<html><body>hi</body></html>")), 190, callError(200), {}},
        // A body that does not begin with an envelope fails with the status,
        // also when the module closes before or inside the envelope's start
        // tag; a chunked body of no chunks is the empty body.
        {"Http200ThenClose", answerAndClose(kHttp11 + "\r\nContent-Type: text/xml\r\n\r\n"), 190, callError(200), {}},
        {"Http200LengthThenClose", answerAndClose(kHttp11 + "\r\nContent-Length: 300\r\n\r\n"), 190, callError(200),
         {}},
        {"Http200CutInEnvelopeTag",
         answerAndClose(http(kHttp11, "", kOk12).substr(0, http(kHttp11, "", kOk12).find("<SOAP-ENV:Envelope") + 30)),
         190, callError(200), {}},
        {"Http202CutInEnvelopeTag",
         answerAndClose(http("HTTP/1.1 202 Accepted", "", kOk12).substr(0, http("HTTP/1.1 202 Accepted", "", kOk12).find("<SOAP-ENV:Envelope") + 5)),
         192, callError(202), {}},
        {"Http200ChunkedEmpty", answer(kHttp11 + "\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n"), 4, callError(14), {}},
        {"Http200ChunkedBlanksOnly", answer(http(kHttp11, "Transfer-Encoding: chunked\r\n", chunked("\r\n  ", 8), false)),
         190, callError(200), {}},
        // The chunk framing: a size that does not match its data ends the
        // body at the first byte out of place, a malformed HTTP body (29),
        // however the bytes arrive; extensions and bare line feeds are framing.
        {"ChunkSizeShorterThanData", answer(chunkedReplyWithFirstSize("20")), 19, callError(29), {}},
        {"ChunkSizeLongerThanData", answer(chunkedReplyWithFirstSize("40")), 19, callError(29), {}},
        {"ChunkSizeOutOfStepInPieces",
         [] { auto s = answer(chunkedReplyWithFirstSize("20")); s.pieceSize = 1; return s; }(), 19, callError(29), {}},
        {"ChunkDataWithoutLineEnd",
         answer(kHttp11 + "\r\nTransfer-Encoding: chunked\r\n\r\n" + chunkedWithoutLineEnds(kOk12, 50)), 19,
         callError(29), {}},
        {"ChunkSizeWithExtension",
         answer(kHttp11 + "\r\nTransfer-Encoding: chunked\r\n\r\n" +
                replaceFirst(chunked(kOk12, 50), "32\r\n", "32;name=value\r\n")),
         0, "", {49, 50, 0}},
        {"ChunksWithBareLineFeeds",
         answer(kHttp11 + "\r\nTransfer-Encoding: chunked\r\n\r\n" + replaceAll(chunked(kOk12, 50), "\r\n", "\n")), 0,
         "", {49, 50, 0}},
        // A chunk size of 16 digits is read; the runtime keeps no more and
        // would take a 17th digit as part of an extension (a size of 3 for
        // 17 digits ending in "32"), so a longer size, leading zeros or not,
        // is malformed framing.
        {"ChunkSizeOf16Digits", answer(chunkedReplyWithFirstSize("0000000000000032")), 0, "", {49, 50, 0}},
        {"ChunkSizeOf17Digits", answer(chunkedReplyWithFirstSize("00000000000000032")), 19, callError(29), {}},
        // The copy rule.
        {"CopyLimitedBySize", answer(reply(0, 0, {1, 2, 3, 4, 5})), 0, "", {1, 2, 3}, 3},
        {"CopyLimitedByArray", answer(reply(0, 0, {1, 2, 3, 4, 5})), 0, "", {1, 2, 3, 4, 5}, 10},
        {"SizeZero", answer(kOk12), 0, "", {}, 0},
        {"NegativeSize", answer(kOk12), 0, "", {}, -5},
        {"NoArray", answer(withReply(status(0, 0))), 0, "", {}},
        {"EmptyArrayElement", answer(withReply(status(0, 0) + "<sArray/>")), 0, "", {}},
        // A value that is not an array (a base64 string) reads as an empty one.
        {"ArrayAsBase64Text", answer(withReply(status(0, 0) + "<sArray>MTIA</sArray>")), 0, "", {}},
        {"ArrayTypedAsBase64",
         answer(withReply(status(0, 0) + "<sArray xsi:type=\"xsd:base64Binary\">MTIA</sArray>")), 0, "", {}},
        {"ErrnoWithoutFailure", answer(reply(0, 7, {65, 0})), 0, "", {65, 0}},
        // The module's status pair.
        {"ModuleFailure", answer(reply(5, 2, {65, 0})), -18, "error : 5. syserrno : 2 \n", {}},
        {"ModuleFailureErrno20", answer(reply(-1, 20, {65, 0})), 0, "error : -1. syserrno : 20 \n", {}},
        {"ModuleFailureErrno19", answer(reply(-1, 19, {})), -1, "error : -1. syserrno : 19 \n", {}},
        {"ModuleFailureSmallestErrno", answer(reply(1, INT32_MIN, {})), INT32_MAX - 19,
         "error : 1. syserrno : -2147483648 \n", {}},
        // The connection ends.
        {"CloseWithoutAnswer", [] { ModuleScript s; s.answer = false; return s; }(), -11, callError(-1), {}},
        {"CutInsideBody", answerAndClose(kOk12.substr(0, kOk12.size() - 60)), -11, callError(-1), {}},
        {"CutAfterNumberTag", answerAndClose(kOk12.substr(0, kOk12.find("<iReturnValue>") + 14)), -11, callError(-1),
         {}},
        {"CutInHttpStatusLine", answerAndClose("HTTP/1.1 200 OK\r"), -11, callError(-1), {}},
        // The end of input ends the header; what follows holds no envelope.
        {"CutInHttpHeader", answerAndClose("HTTP/1.1 200 OK\r\nContent-Le"), 190, callError(200), {}},
        {"CutAfterEnvelopeTagBehindHttp",
         answerAndClose(http(kHttp11, "", kOk12).substr(0, http(kHttp11, "", kOk12).find("<SOAP-ENV:Body"))), -11,
         callError(-1), {}},
        // Faults.
        {"FaultServer", answer(fault("SOAP-ENV:Server")), -8, callError(2), {}},
        {"FaultClient", answer(fault("SOAP-ENV:Client")), -9, callError(1), {}},
        {"FaultMustUnderstand", answer(fault("SOAP-ENV:MustUnderstand")), -2, callError(8), {}},
        {"FaultVersionMismatch", answer(fault("SOAP-ENV:VersionMismatch")), 29, callError(39), {}},
        {"FaultOtherCode", answer(fault("SOAP-ENV:Busy")), 2, callError(12), {}},
        {"FaultWithoutCode", answer(bodyAround("<SOAP-ENV:Fault><faultstring>no code</faultstring></SOAP-ENV:Fault>")), 2,
         callError(12), {}},
        {"FaultEmptyElement", answer(bodyAround("<SOAP-ENV:Fault/>")), 2, callError(12), {}},
        // CDATA as writers put it, in sibling elements of a fault detail
        // (which the runtime reads as literal XML) and of the reply.
        {"FaultWithCdataInDetailElements",
         answer(bodyAround("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Client</faultcode><faultstring>bad key</faultstring>"
                           "<detail><a><![CDATA[x]]></a><b><![CDATA[</b>]]></b></detail></SOAP-ENV:Fault>")),
         -9, callError(1), {}},
        {"CdataInSiblingElements",
         answer(withReply("<extra><![CDATA[x]]></extra><more><![CDATA[<y>]]]]></more>" + status(0, 0) + byteArray({3}))),
         0, "", {3}},
        // A fault that cannot be read keeps the mismatch that led to it,
        // also when the module closes inside it.
        {"FaultCutShort", answerAndClose(fault("SOAP-ENV:Server").substr(0, fault("SOAP-ENV:Server").find("</faultcode>"))),
         -7, callError(3), {}},
        {"FaultCutAfterItsEnd",
         answerAndClose(fault("SOAP-ENV:Server").substr(0, fault("SOAP-ENV:Server").find("</SOAP-ENV:Fault>") + 17)), -11,
         callError(-1), {}},
        // The Body and the reply element.
        {"EmptyBody", answer(bodyAround("")), -4, callError(6), {}},
        {"EmptyElementBody", answer(envelopeAround("<SOAP-ENV:Body/>")), -4, callError(6), {}},
        {"EmptyElementBodyThenReply",
         answer(envelopeAround("<SOAP-ENV:Body/>" + replyElement(status(0, 0) + byteArray({9})))), -4, callError(6), {}},
        // No Body at all is the mismatch, whatever else the envelope holds.
        {"EmptyElementEnvelope",
         answer("<?xml version=\"1.0\"?>\n<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"" + kSoap11Env + "\"/>"), -7,
         callError(3), {}},
        {"EnvelopeWithoutChildren", answer(envelopeAround("")), -7, callError(3), {}},
        {"EnvelopeWithOnlyHeader",
         answer(envelopeAround("<SOAP-ENV:Header><h:Trace xmlns:h=\"urn:h\">1</h:Trace></SOAP-ENV:Header>")), -7,
         callError(3), {}},
        {"EnvelopeWithOnlyEmptyHeader", answer(envelopeAround("<SOAP-ENV:Header/>")), -7, callError(3), {}},
        {"EnvelopeWithTextOnly", answer(envelopeAround("module busy")), -7, callError(3), {}},
        {"OnlyStatusRecordInBody", answer(bodyAround("<VormCommonPrivate:Response><iReturnValue>0</iReturnValue>"
                                                     "</VormCommonPrivate:Response>")),
         -7, callError(3), {}},
        {"NoEnvelope", answer("<?xml version=\"1.0\"?>\n<module><value>12</value></module>"), -7, callError(3), {}},
        {"EnvelopeOfOtherNamespace", answer("<e:Envelope xmlns:e=\"urn:other\"><e:Body/></e:Envelope>"), 29,
         callError(39), {}},
        {"ChildrenReversed", answer(withReply(byteArray({49, 50, 0}) + status(0, 0))), 0, "", {49, 50, 0}},
        {"StatusTypedAsOwnRecord", answer(withReply(status(0, 0, " xsi:type=\"VormCommonPrivate:Response\"") +
                                                    byteArray({7}))),
         0, "", {7}},
        {"StatusTypedAsDefaultResponse",
         answer(withReply(status(0, 0, " xsi:type=\"DefaultResponse\"") + byteArray({7}))), -6, callError(4), {}},
        {"ReplyElementWithAnyType", answer(withReply(status(0, 0) + byteArray({7}), " xsi:type=\"xsd:string\"")), 0,
         "", {7}},
        {"ArrayShorterThanDeclared",
         answer(withReply(status(0, 0) + "<sArray xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:unsignedByte[3]\">" +
                          items({49, 50}) + "</sArray>")),
         0, "", {49, 50, 0}},
        {"SecondStatusSkipped", answer(withReply(status(0, 0) + status(5, 2) + byteArray({7}))), 0, "", {7}},
        {"NilReplyElement", answer(bodyAround("<VormCommonPrivate:ByteArrayResponse xsi:nil=\"true\"/>")), 0, "", {}},
        {"NilStatusAndArray", answer(withReply("<sResponse xsi:nil=\"1\"/><sArray xsi:nil=\"true\"/>")), 0, "", {}},
        {"UnknownElementAfterReply", answer(bodyAround(replyElement(status(0, 0) + byteArray({7})) + "<x:Other "
                                                       "xmlns:x=\"urn:other\">1</x:Other>")),
         -7, callError(3), {}},
        {"Soap12ArraySize",
         answer(envelopeAround("<SOAP-ENV:Body>" + replyElement(status(0, 0) +
                               "<sArray SOAP-ENC:itemType=\"xsd:unsignedByte\" SOAP-ENC:arraySize=\"3\">" +
                               items({49, 50}) + "</sArray>") + "</SOAP-ENV:Body>", "", kSoap12Env)),
         0, "", {49, 50, 0}},
        {"Soap12ArraySizeBeyondItems",
         answer(envelopeAround("<SOAP-ENV:Body>" + replyElement(status(0, 0) +
                               "<sArray SOAP-ENC:itemType=\"xsd:unsignedByte\" SOAP-ENC:arraySize=\"2\">" +
                               items({49, 50, 51}) + "</sArray>") + "</SOAP-ENV:Body>", "", kSoap12Env)),
         0, "", {49, 50}},
        {"Soap12ArraySizeUnknown",
         answer(envelopeAround("<SOAP-ENV:Body>" + replyElement(status(0, 0) +
                               "<sArray SOAP-ENC:itemType=\"xsd:unsignedByte\" SOAP-ENC:arraySize=\"*\">" +
                               items({49, 50, 51}) + "</sArray>") + "</SOAP-ENV:Body>", "", kSoap12Env)),
         0, "", {49, 50, 51}},
        {"Soap12Envelope",
         answer(envelopeAround("<SOAP-ENV:Body>" + replyElement(status(0, 0) + byteArray({9})) + "</SOAP-ENV:Body>", "",
                               kSoap12Env)),
         0, "", {9}},
        {"HeaderSkipped",
         answer(envelopeAround("<SOAP-ENV:Header><h:Trace xmlns:h=\"urn:h\">1</h:Trace></SOAP-ENV:Header>"
                               "<SOAP-ENV:Body>" + replyElement(status(0, 0) + byteArray({9})) + "</SOAP-ENV:Body>")),
         0, "", {9}},
        {"HeaderMustUnderstand",
         answer(envelopeAround("<SOAP-ENV:Header><h:Trace xmlns:h=\"urn:h\" SOAP-ENV:mustUnderstand=\"1\">1</h:Trace>"
                               "</SOAP-ENV:Header><SOAP-ENV:Body>" + replyElement(status(0, 0) + byteArray({9})) +
                               "</SOAP-ENV:Body>")),
         -2, callError(8), {}},
        {"HeaderMustUnderstandOtherActor",
         answer(envelopeAround("<SOAP-ENV:Header><h:Trace xmlns:h=\"urn:h\" SOAP-ENV:mustUnderstand=\"1\" "
                               "SOAP-ENV:actor=\"urn:someone-else\">1</h:Trace></SOAP-ENV:Header><SOAP-ENV:Body>" +
                               replyElement(status(0, 0) + byteArray({9})) + "</SOAP-ENV:Body>")),
         0, "", {9}},
    };
    // clang-format on
    return cases;
}

// Rows read as in replyCases; here the XML varies and the transport mostly stays bare. Order
// matters for references. In KnownTargetTypeDecides the href comes first, so the later element is
// read as the byte array the reference asks for, despite its xsi:type of int. In
// ReferenceToOtherType the int has already been read when the reference arrives, and the pair is
// refused with 26. An id that is never defined shows only at the end of the message, as 25, while
// a malformed value stops the read where it stands.
const std::vector<ReplyCase>& readerDecisionCases() {
    // The name speaks of the envelope around the children, which is well formed; many cases built
    // with it expect an error. It suits whatever belongs inside the reply element, including a
    // target with an id that stands before its reference. Independent elements that follow the
    // reply element need bodyAround, because here they would become children of the reply.
    auto ok = [](const std::string& children) { return answer(withReply(children)); };
    // `attributes` must begin with a blank, as they are placed directly behind the element name.
    // Left empty, they give an array with no declared size, which takes as many items as follow:
    // four items give four bytes. `content` is raw XML, so that single items can carry a position,
    // a type or a malformed value, none of which items() would write.
    auto arrayOf = [](const std::string& attributes, const std::string& content) {
        return "<sArray" + attributes + ">" + content + "</sArray>";
    };
    // Declares three bytes, and the declared size rather than the item count decides the length.
    // Two items 49 and 50 read as 49, 50, 0; four items 1 to 4 read as 1, 2, 3. A bad item within
    // the three fails the read with 4, while one behind them is passed over unread. Positions
    // count from 0: an item at "[1]" followed by a plain one fills the second and third places and
    // leaves 0 in the first.
    const std::string declared3 = " xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:unsignedByte[3]\"";
    // An array with an id, outside the reply element.
    auto independentArray = [](const std::string& arrayType, const std::string& offset, const std::string& content) {
        // The id is fixed, so one message can hold only one such array without a duplicate. No
        // reference points to it; its declared type alone decides how it is read. The offsets are
        // chosen to wrap: 12582911 is 3 * 2^22 - 1, so times 2^40, plus 2^40 - 10, it makes 3 *
        // 2^62 - 10, and taking away 2^64 leaves -(2^62 + 10). Likewise 16777215 is 2^24 - 1,
        // which leads to 2^64 - 2^31 - 5. Reading these as ordinary indices would place items far
        // in front of the array.
        return "<id id=\"_7\" xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"" + arrayType + "\" SOAP-ENC:offset=\"" +
               offset + "\">" + content + "</id>";
    };
    // Content for the arrays whose offset must be refused. The expected result is an index error
    // (7), or the mismatch (3) when the array stands in a fault detail, since a fault that cannot
    // be read keeps the mismatch. The thousand items give a reader that accepted such an offset
    // something to store, so the mistake would not pass unnoticed as it could with an empty array.
    const std::string manyItems = items(std::vector<int>(1000, 7));
    // clang-format off
    static const std::vector<ReplyCase> cases = {
        // Names and namespaces.
        // The reply element is "ByteArrayResponse": the operation's name with
        // "Response" is another element.
        {"ReplyNamedAfterTheOperation",
         answer(bodyAround("<VormCommonPrivate:GetConfigurationValueResponse>" + status(0, 0) + byteArray({3}) +
                           "</VormCommonPrivate:GetConfigurationValueResponse>")),
         -7, callError(3), {}},
        {"OtherPrefixSameUri",
         answer(envelopeAround("<SOAP-ENV:Body><m:ByteArrayResponse xmlns:m=\"" + kServiceUri + "\">" + status(0, 0) +
                               byteArray({3}) + "</m:ByteArrayResponse></SOAP-ENV:Body>")),
         0, "", {3}},
        {"DefaultNamespace",
         answer(envelopeAround("<SOAP-ENV:Body><ByteArrayResponse xmlns=\"" + kServiceUri + "\">" + status(0, 0) +
                               byteArray({3}) + "</ByteArrayResponse></SOAP-ENV:Body>")),
         0, "", {3}},
        {"NoDefaultNamespace",
         answer(bodyAround("<ByteArrayResponse>" + status(0, 0) + byteArray({3}) + "</ByteArrayResponse>")), -5,
         callError(5), {}},
        {"UndeclaredPrefix", answer(bodyAround("<q:ByteArrayResponse>" + status(0, 0) + "</q:ByteArrayResponse>")), -5,
         callError(5), {}},
        {"OtherNamespaceSameName",
         answer(bodyAround("<q:ByteArrayResponse xmlns:q=\"urn:other\">" + status(0, 0) + "</q:ByteArrayResponse>")),
         -7, callError(3), {}},
        {"PrefixedFieldElements",
         ok("<VormCommonPrivate:sResponse><q:iReturnValue xmlns:q=\"urn:q\">5</q:iReturnValue>"
            "<syserrno>3</syserrno></VormCommonPrivate:sResponse>"),
         -17, "error : 5. syserrno : 3 \n", {}},
        {"UnknownChildSkipped", ok("<extra><deep>1</deep></extra>" + status(0, 0) + byteArray({3})), 0, "", {3}},
        {"UnknownChildMustUnderstand",
         ok("<extra SOAP-ENV:mustUnderstand=\"1\">1</extra>" + status(0, 0) + byteArray({3})), -2, callError(8), {}},
        {"EnvelopeElementInsideReply", ok("<SOAP-ENV:Header/>" + status(0, 0)), -7, callError(3), {}},
        {"EnvelopeElementInsideHeader",
         answer(envelopeAround("<SOAP-ENV:Header><SOAP-ENV:Body>" + replyElement(status(0, 0) + byteArray({3})) +
                               "</SOAP-ENV:Body></SOAP-ENV:Header><SOAP-ENV:Body>" +
                               replyElement(status(0, 0) + byteArray({4})) + "</SOAP-ENV:Body>")),
         -7, callError(3), {}},
        {"SoapVersion12DeclaredOnEnvelope",
         answer(bodyAround(replyElement(status(0, 0) + arrayOf(declared3, items({49, 50}))),
                           " xmlns:e2=\"" + kSoap12Env + "\"")),
         0, "", {49, 50, 0}},
        {"SoapVersion12DeclaredOnBody",
         answer(envelopeAround("<SOAP-ENV:Body xmlns:e2=\"" + kSoap12Env + "\" SOAP-ENV:encodingStyle=\"" + kSoap11Enc +
                               "\">" + replyElement(status(0, 0) + arrayOf(declared3, items({49, 50}))) +
                               "</SOAP-ENV:Body>")),
         0, "", {49, 50, 0}},
        {"SoapVersion11DeclaredInSoap12Envelope",
         answer(envelopeAround("<SOAP-ENV:Body xmlns:e1=\"" + kSoap11Env + "\" SOAP-ENV:encodingStyle=\"" + kSoap11Enc +
                               "\">" + replyElement(status(0, 0) +
                               "<sArray SOAP-ENC:itemType=\"xsd:unsignedByte\" SOAP-ENC:arraySize=\"3\">" +
                               items({49, 50}) + "</sArray>") + "</SOAP-ENV:Body>",
                               "", kSoap12Env)),
         0, "", {49, 50, 0}},
        // A declaration of a row's primary URI clears the row's URI in use:
        // a later declaration of another URI that the row admits binds to it,
        // in a later element or in the same start tag; while a row has a URI
        // in use, a third one stays unrecognised.
        {"Soap12EnvelopeUriAfterSoap11Envelope",
         answer(bodyAround("<e12:Fault xmlns:e12=\"" + kSoap12Env + "\"><faultcode>SOAP-ENV:Server</faultcode>"
                           "</e12:Fault>")),
         -8, callError(2), {}},
        {"Soap12EnvelopeUriMustUnderstandInHeader",
         answer(envelopeAround("<SOAP-ENV:Header><h:Trace xmlns:h=\"urn:h\" xmlns:e12=\"" + kSoap12Env +
                               "\" e12:mustUnderstand=\"1\">1</h:Trace></SOAP-ENV:Header><SOAP-ENV:Body>" +
                               replyElement(status(0, 0) + byteArray({9})) + "</SOAP-ENV:Body>")),
         -2, callError(8), {}},
        {"ThirdEnvelopeUriWhileOneIsInUse",
         answer(bodyAround("<e12:Other xmlns:e12=\"" + kSoap12Env + "\"><e99:Fault xmlns:e99=\"http://www.w3.org/"
                           "2099/soap-envelope\"><faultcode>SOAP-ENV:Server</faultcode></e99:Fault></e12:Other>")),
         -7, callError(3), {}},
        {"InstanceUriAfterPrimaryInLaterElement",
         answer(withReply("<sResponse xmlns:x0=\"" + kXsi + "\"><iReturnValue xmlns:x2=\"http://www.w3.org/2000/10/"
                          "XMLSchema-instance\" x2:type=\"xsd:string\">0</iReturnValue></sResponse>",
                          " xmlns:x1=\"http://www.w3.org/1999/XMLSchema-instance\"")),
         -6, callError(4), {}},
        {"InstanceUriAfterPrimaryInSameTag",
         ok("<sResponse><iReturnValue xmlns:x1=\"http://www.w3.org/1999/XMLSchema-instance\" xmlns:x0=\"" + kXsi +
            "\" xmlns:x2=\"http://www.w3.org/2000/10/XMLSchema-instance\" x2:type=\"xsd:string\">0</iReturnValue>"
            "</sResponse>"),
         -6, callError(4), {}},
        {"InstanceUriWhileAnotherIsInUse",
         ok("<sResponse><iReturnValue xmlns:x1=\"http://www.w3.org/1999/XMLSchema-instance\" xmlns:x2=\""
            "http://www.w3.org/2000/10/XMLSchema-instance\" x2:type=\"xsd:string\">0</iReturnValue></sResponse>" +
            byteArray({3})),
         0, "", {3}},
        // An unrecognised child that carries an id is read through the
        // dispatch, and its error ends the read at once.
        {"IdChildWithMalformedContent",
         ok("<extra id=\"_1\" xsi:type=\"xsd:int\">abc</extra>" + status(0, 0) + byteArray({3})), -6, callError(4), {}},
        {"IdChildMalformedInsideStatus",
         ok("<sResponse><iReturnValue>0</iReturnValue><extra id=\"_1\" xsi:type=\"xsd:int\">abc</extra></sResponse>" +
            byteArray({3})),
         -6, callError(4), {}},
        {"IdChildMalformedAfterFields",
         ok(status(0, 0) + byteArray({3}) + "<extra id=\"_1\" xsi:type=\"xsd:unsignedByte\">300</extra>"), -6,
         callError(4), {}},
        {"IdChildOfUnknownTypeSkipped",
         ok("<extra id=\"_1\" xsi:type=\"q:Unknown\" xmlns:q=\"urn:q\"><a>abc</a></extra>" + status(0, 0) +
            byteArray({3})),
         0, "", {3}},
        {"IdChildWithEnvelopeElementInside",
         ok("<extra id=\"_1\" xsi:type=\"VormCommonPrivate:Response\"><SOAP-ENV:Body/></extra>" + status(0, 0) +
            byteArray({3})),
         -7, callError(3), {}},
        {"IdChildMalformedBase64",
         ok("<extra id=\"_1\" xsi:type=\"xsd:base64Binary\">*</extra>" + status(0, 0) + byteArray({3})), -6,
         callError(4), {}},
        {"IdChildMalformedArrayItem",
         ok("<extra id=\"_1\" SOAP-ENC:arrayType=\"xsd:unsignedByte[1]\"><item>x</item></extra>" + status(0, 0) +
            byteArray({3})),
         -6, callError(4), {}},
        {"IdChildMalformedFixedArray",
         ok("<extra id=\"_1\" xsi:type=\"VormCommonPrivate:unsignedByte16FixedArrayParam\"><ulValue><item>x</item>"
            "</ulValue></extra>" + status(0, 0) + byteArray({3})),
         -6, callError(4), {}},
        {"IdChildMustUnderstand",
         ok("<extra id=\"_1\" SOAP-ENV:mustUnderstand=\"1\">1</extra>" + status(0, 0) + byteArray({3})), -2,
         callError(8), {}},
        {"IdHeaderEntryWithMalformedContent",
         answer(envelopeAround("<SOAP-ENV:Header><h:Trace xmlns:h=\"urn:h\" id=\"_1\" xsi:type=\"xsd:int\">abc"
                               "</h:Trace></SOAP-ENV:Header><SOAP-ENV:Body>" +
                               replyElement(status(0, 0) + byteArray({9})) + "</SOAP-ENV:Body>")),
         -6, callError(4), {}},
        {"MalformedIndependentElement",
         answer(bodyAround(replyElement(status(0, 0) + byteArray({1})) + "<id id=\"_7\" xsi:type=\"xsd:int\">x</id>")),
         -6, callError(4), {}},
        // Base types.
        {"EmptyIntReadsZero", ok("<sResponse><iReturnValue></iReturnValue><syserrno/></sResponse>" + byteArray({3})), 0,
         "", {3}},
        // A nil element reads as one without content, whatever it holds.
        {"NilIntWithContent",
         ok("<sResponse><iReturnValue>1</iReturnValue><syserrno xsi:nil=\"true\">5</syserrno></sResponse>"), -20,
         "error : 1. syserrno : 0 \n", {}},
        {"NilByteWithContent", ok(status(0, 0) + arrayOf(declared3, "<item xsi:nil=\"true\">5</item>")), -6,
         callError(4), {}},
        {"IntOutOfRange", ok("<sResponse><iReturnValue>2147483648</iReturnValue></sResponse>"), -6, callError(4), {}},
        {"IntSmallest", ok("<sResponse><iReturnValue>-2147483648</iReturnValue><syserrno>21</syserrno></sResponse>"),
         1, "error : -2147483648. syserrno : 21 \n", {}},
        {"IntWithLetters", ok("<sResponse><iReturnValue>12abc</iReturnValue></sResponse>"), -6, callError(4), {}},
        {"IntTypedShort",
         ok("<sResponse><iReturnValue xsi:type=\"xsd:short\">0</iReturnValue></sResponse>" + byteArray({3})), 0, "",
         {3}},
        {"IntTypedString", ok("<sResponse><iReturnValue xsi:type=\"xsd:string\">0</iReturnValue></sResponse>"), -6,
         callError(4), {}},
        {"ByteBlanksAround", ok(status(0, 0) + arrayOf(declared3, "<item> 7 </item><item>\n8\t</item><item>9</item>")),
         0, "", {7, 8, 9}},
        {"Byte256", ok(status(0, 0) + arrayOf(declared3, "<item>256</item>")), -6, callError(4), {}},
        {"ByteMinusOne", ok(status(0, 0) + arrayOf(declared3, "<item>-1</item>")), -6, callError(4), {}},
        {"ByteEmpty", ok(status(0, 0) + arrayOf(declared3, "<item></item>")), -6, callError(4), {}},
        {"ByteDigitLetter", ok(status(0, 0) + arrayOf(declared3, "<item>7a</item>")), -6, callError(4), {}},
        {"ItemTypedUnsignedByte",
         ok(status(0, 0) + arrayOf(declared3, "<item xsi:type=\"xsd:unsignedByte\">4</item>")), 0, "", {4, 0, 0}},
        {"ItemTypedInt", ok(status(0, 0) + arrayOf(declared3, "<item xsi:type=\"xsd:int\">4</item>")), -6, callError(4),
         {}},
        // Arrays.
        {"ArrayLongerThanDeclared", ok(status(0, 0) + arrayOf(declared3, items({1, 2, 3, 4}))), 0, "", {1, 2, 3}},
        {"ArrayWithoutArrayType", ok(status(0, 0) + arrayOf("", "<a>1</a><b>2</b><c>3</c><d>4</d>")), 0, "",
         {1, 2, 3, 4}},
        {"ArrayOfStrings",
         ok(status(0, 0) + arrayOf(" SOAP-ENC:arrayType=\"xsd:string[3]\"", items({1, 2, 3}))), -6, callError(4), {}},
        {"ArrayOfAnyType", ok(status(0, 0) + arrayOf(" SOAP-ENC:arrayType=\"xsd:anyType[2]\"", items({1, 2}))), 0, "",
         {1, 2}},
        {"ArrayItemPosition",
         ok(status(0, 0) + arrayOf(declared3, "<item SOAP-ENC:position=\"[1]\">5</item><item>6</item>")), 0, "",
         {0, 5, 6}},
        {"ArrayItemPositionOutside", ok(status(0, 0) + arrayOf(declared3, "<item SOAP-ENC:position=\"[5]\">5</item>")),
         -3, callError(7), {}},
        {"ArrayOffset",
         ok(status(0, 0) + arrayOf(" SOAP-ENC:arrayType=\"xsd:unsignedByte[4]\" SOAP-ENC:offset=\"[2]\"", items({8, 9}))),
         0, "", {8, 9}},
        {"ArrayDeclaredHuge",
         ok(status(0, 0) + arrayOf(" SOAP-ENC:arrayType=\"xsd:unsignedByte[2000000]\"", items({1, 2}))), 0, "", {1, 2}},
        {"ArrayDeclaredMillion",
         ok(status(0, 0) + arrayOf(" SOAP-ENC:arrayType=\"xsd:unsignedByte[1000000]\"", items({1, 2}))), 0, "",
         {1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"ArrayPositionedItemBeyondSize",
         ok(status(0, 0) + arrayOf(declared3, items({1, 2, 3}) + "<item SOAP-ENC:position=\"[0]\">9</item>")), 0, "",
         {1, 2, 3}},
        {"ArrayItemPositionedOutsideBeyondSize",
         ok(status(0, 0) + arrayOf(declared3, items({1, 2, 3}) + "<item SOAP-ENC:position=\"[5]\">9</item>")), 0, "",
         {1, 2, 3}},
        {"ArrayMalformedItemBeyondSize", ok(status(0, 0) + arrayOf(declared3, items({1, 2, 3}) + "<item>x</item>")), 0,
         "", {1, 2, 3}},
        {"ArrayPositionBackBeyondSize",
         ok(status(0, 0) + arrayOf(declared3, "<item SOAP-ENC:position=\"[1]\">5</item><item>6</item>"
                                              "<item SOAP-ENC:position=\"[0]\">7</item><item>8</item>")),
         0, "", {7, 5, 6}},
        {"ArrayTwoDimensions", ok(status(0, 0) + arrayOf(" SOAP-ENC:arrayType=\"xsd:unsignedByte[2,2]\"", items({1, 2, 3}))),
         0, "", {1, 2, 3, 0}},
        // Declared sizes, offsets and positions are numbers of the module's
        // choosing: each is checked against its dimension, in arithmetic that
        // cannot wrap, and read alike where long has 32 or 64 bits. Offsets
        // folded with a 0 dimension beside 2^40 ones come to -(2^62 + 10)
        // and -(2^31 + 5) in 64-bit arithmetic that wraps.
        {"IndependentArrayOffsetFoldedPast64Bits",
         answer(bodyAround(replyElement(status(0, 0) + byteArray({1})) +
                           independentArray("xsd:unsignedLong[0,1099511627776,1099511627776]",
                                            "[0,12582911,1099511627766]", manyItems))),
         -3, callError(7), {}},
        {"IndependentArrayOffsetFoldedPast32Bits",
         answer(bodyAround(replyElement(status(0, 0) + byteArray({1})) +
                           independentArray("xsd:unsignedShort[0,1099511627776,1099511627776]",
                                            "[0,16777215,1097364144123]", manyItems))),
         -3, callError(7), {}},
        {"HeaderArrayOffsetFoldedPast64Bits",
         answer(envelopeAround("<SOAP-ENV:Header>" +
                               independentArray("xsd:unsignedLong[0,1099511627776,1099511627776]",
                                                "[0,12582911,1099511627766]", manyItems) +
                               "</SOAP-ENV:Header><SOAP-ENV:Body>" + replyElement(status(0, 0) + byteArray({9})) +
                               "</SOAP-ENV:Body>")),
         -3, callError(7), {}},
        {"FaultDetailArrayOffsetFoldedPast32Bits",
         answer(bodyAround("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><detail>" +
                           independentArray("xsd:unsignedShort[0,1099511627776,1099511627776]",
                                            "[0,16777215,1097364144123]", manyItems) +
                           "</detail></SOAP-ENV:Fault>")),
         -7, callError(3), {}},
        {"ArrayOffsetInnerIndexAtItsDimension",
         ok(status(0, 0) + arrayOf(" SOAP-ENC:arrayType=\"xsd:unsignedByte[2,3]\" SOAP-ENC:offset=\"[0,3]\"",
                                   items({1, 2, 3}))),
         -3, callError(7), {}},
        {"ArrayOffsetPastTheEnd",
         ok(status(0, 0) + arrayOf(" SOAP-ENC:arrayType=\"xsd:unsignedByte[3]\" SOAP-ENC:offset=\"[5]\"", items({1, 2}))),
         -3, callError(7), {}},
        {"ArrayOffsetAtTheEnd",
         ok(status(0, 0) + arrayOf(" SOAP-ENC:arrayType=\"xsd:unsignedByte[2]\" SOAP-ENC:offset=\"[2]\"", items({1}))),
         0, "", {}},
        {"ArrayOffsetPast32Bits",
         ok(status(0, 0) + arrayOf(" SOAP-ENC:arrayType=\"xsd:unsignedByte[4294967300]\" SOAP-ENC:offset=\"[4294967297]\"",
                                   items({1, 2}))),
         -3, callError(7), {}},
        {"ArrayZeroDimensionAfterHugeOne",
         ok(status(0, 0) + arrayOf(" SOAP-ENC:arrayType=\"xsd:unsignedByte[2000000,0]\"", items({1, 2}))), 0, "", {}},
        {"ArrayItemPositionPast32Bits",
         ok(status(0, 0) + arrayOf(declared3, "<item SOAP-ENC:position=\"[4294967297]\">5</item>")), -3, callError(7),
         {}},
        {"ArrayItemPositionTwoIndices",
         ok(status(0, 0) + arrayOf(" SOAP-ENC:arrayType=\"xsd:unsignedByte[2,2]\"",
                                   "<item SOAP-ENC:position=\"[1,0]\">5</item><item>6</item>")),
         0, "", {0, 0, 5, 6}},
        {"ArrayItemPositionInnerIndexAtItsDimension",
         ok(status(0, 0) + arrayOf(" SOAP-ENC:arrayType=\"xsd:unsignedByte[2,2]\"",
                                   "<item SOAP-ENC:position=\"[0,2]\">5</item>")),
         -3, callError(7), {}},
        {"ArrayItemPositionMoreIndicesThanDimensions",
         ok(status(0, 0) + arrayOf(declared3, "<item SOAP-ENC:position=\"[0,1]\">5</item>")), -3, callError(7), {}},
        {"FixedArrayItemPositionPast32Bits",
         ok("<extra id=\"_1\" xsi:type=\"VormCommonPrivate:unsignedByte16FixedArrayParam\"><ulValue>"
            "<item SOAP-ENC:position=\"[4294967297]\">1</item></ulValue></extra>" + status(0, 0) + byteArray({3})),
         -3, callError(7), {}},
        // Multi-reference data.
        {"ArrayByReferenceAfterReply",
         answer(bodyAround(replyElement(status(0, 0) + "<sArray href=\"#_1\"/>") +
                           "<id id=\"_1\" xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:unsignedByte[2]\">" +
                           items({4, 2}) + "</id>")),
         0, "", {4, 2}},
        {"StatusByReferenceAfterReply",
         answer(bodyAround(replyElement("<sResponse href=\"#_2\"/>" + byteArray({1})) +
                           "<id id=\"_2\" xsi:type=\"VormCommonPrivate:Response\"><iReturnValue>3</iReturnValue>"
                           "<syserrno>4</syserrno></id>")),
         -16, "error : 3. syserrno : 4 \n", {}},
        {"ReplyByReference",
         answer(bodyAround("<VormCommonPrivate:ByteArrayResponse href=\"#_3\"/>"
                           "<id id=\"_3\" xsi:type=\"VormCommonPrivate:ByteArrayResponse\">" + status(0, 0) +
                           byteArray({6}) + "</id>")),
         0, "", {6}},
        // Items of an array without a declared size that refer to a later
        // item: the array's block moves as it grows past its first 1024
        // items and when it is cut to size, the reference must follow it.
        {"ArrayItemReferringToLaterItem",
         ok(status(0, 0) + arrayOf("", "<item href=\"#_1\"/>" + items(std::vector<int>(1100, 2)) +
                                       "<item id=\"_1\">7</item>")),
         0, "", {7, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
        {"ReferenceWithoutTarget", ok(status(0, 0) + "<sArray href=\"#_9\"/>"), 15, callError(25), {}},
        // An href names its target literally: without "#" no id defines it.
        {"ReferenceWithoutHash", ok(status(0, 0) + "<sArray href=\"_1\"/>"), 15, callError(25), {}},
        {"ReferenceWithoutHashToDefinedId",
         answer(bodyAround(replyElement(status(0, 0) + "<sArray href=\"_1\"/>") +
                           "<id id=\"_1\" xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:unsignedByte[2]\">" +
                           items({4, 2}) + "</id>")),
         15, callError(25), {}},
        {"FaultCodeReferenceWithoutHash",
         answer(bodyAround("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><SOAP-ENV:Code href=\"c\"/>"
                           "</SOAP-ENV:Fault>")),
         15, callError(25), {}},
        // In SOAP 1.2 "id" defines a target, "SOAP-ENC:id" does not.
        {"Soap12RefToId",
         answer(envelopeAround("<SOAP-ENV:Body>" + replyElement(status(0, 0) + "<sArray SOAP-ENC:ref=\"_1\"/>") +
                               "<id id=\"_1\" SOAP-ENC:itemType=\"xsd:unsignedByte\" SOAP-ENC:arraySize=\"2\">" +
                               items({4, 2}) + "</id></SOAP-ENV:Body>", "", kSoap12Env)),
         0, "", {4, 2}},
        {"Soap12RefToEncodingId",
         answer(envelopeAround("<SOAP-ENV:Body>" + replyElement(status(0, 0) + "<sArray SOAP-ENC:ref=\"_1\"/>") +
                               "<id SOAP-ENC:id=\"_1\" SOAP-ENC:itemType=\"xsd:unsignedByte\" "
                               "SOAP-ENC:arraySize=\"2\">" + items({4, 2}) + "</id></SOAP-ENV:Body>", "", kSoap12Env)),
         15, callError(25), {}},

        {"DuplicateIdentifier",
         answer(bodyAround(replyElement(status(0, 0) + "<sArray href=\"#_1\"/>") +
                           "<id id=\"_1\" xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:unsignedByte[1]\">" +
                           items({4}) + "</id><id id=\"_1\" xsi:type=\"SOAP-ENC:Array\" "
                           "SOAP-ENC:arrayType=\"xsd:unsignedByte[1]\">" + items({5}) + "</id>")),
         14, callError(24), {}},
        {"ReferenceToOtherType",
         ok("<extra id=\"_1\" xsi:type=\"xsd:int\">5</extra>" + status(0, 0) + "<sArray href=\"#_1\"/>"), 16,
         callError(26), {}},
        {"KnownTargetTypeDecides",
         answer(bodyAround(replyElement(status(0, 0) + "<sArray href=\"#_1\"/>") +
                           "<id id=\"_1\" xsi:type=\"xsd:int\"><item>5</item></id>")),
         0, "", {5}},
        {"ArrayTargetBeforeReference",
         ok("<extra id=\"_1\" xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:unsignedByte[2]\">" + items({4, 2}) +
            "</extra>" + status(0, 0) + "<sArray href=\"#_1\"/>"),
         0, "", {4, 2}},
        {"StatusTargetBeforeReference",
         ok("<extra id=\"_2\" xsi:type=\"VormCommonPrivate:Response\"><iReturnValue>3</iReturnValue>"
            "<syserrno>4</syserrno></extra><sResponse href=\"#_2\"/>" + byteArray({1})),
         -16, "error : 3. syserrno : 4 \n", {}},
        {"ReplyTargetBeforeReferenceInBody",
         answer(bodyAround("<id id=\"_3\" xsi:type=\"VormCommonPrivate:ByteArrayResponse\">" + status(0, 0) +
                           byteArray({6}) + "</id><VormCommonPrivate:ByteArrayResponse href=\"#_3\"/>")),
         -7, callError(3), {}},
        {"CharIndependentElement",
         answer(bodyAround(replyElement(status(0, 0) + byteArray({1})) + "<id id=\"_7\" xsi:type=\"xsd:char\">-5</id>")), 0,
         "", {1}},
        {"CharIndependentElementOutOfRange",
         answer(bodyAround(replyElement(status(0, 0) + byteArray({1})) + "<id id=\"_7\" xsi:type=\"xsd:char\">200</id>")), -6,
         callError(4), {}},
        {"CharTargetOfByteArrayReference",
         ok("<extra id=\"_1\" xsi:type=\"xsd:char\">5</extra>" + status(0, 0) + "<sArray href=\"#_1\"/>"), 16,
         callError(26), {}},
        {"IndependentElementKnown",
         answer(bodyAround(replyElement(status(0, 0) + byteArray({1})) + "<id id=\"_7\" xsi:type=\"xsd:int\">5</id>")), 0,
         "", {1}},
        // Faults.
        {"Soap12FaultReceiver",
         answer(envelopeAround("<SOAP-ENV:Body><SOAP-ENV:Fault><SOAP-ENV:Code><SOAP-ENV:Value>SOAP-ENV:Receiver"
                               "</SOAP-ENV:Value></SOAP-ENV:Code><SOAP-ENV:Reason><SOAP-ENV:Text>busy</SOAP-ENV:Text>"
                               "</SOAP-ENV:Reason></SOAP-ENV:Fault></SOAP-ENV:Body>",
                               "", kSoap12Env)),
         -8, callError(2), {}},
        {"FaultWithOwnPrefixOnly",
         answer("<?xml version=\"1.0\"?>\n<env:Envelope xmlns:env=\"" + kSoap11Env + "\"><env:Body><env:Fault>"
                "<faultcode>env:Server</faultcode><faultstring>x</faultstring></env:Fault></env:Body></env:Envelope>"),
         2, callError(12), {}},
        {"FaultClientWithOwnPrefixOnly",
         answer("<?xml version=\"1.0\"?>\n<soap:Envelope xmlns:soap=\"" + kSoap11Env + "\"><soap:Body><soap:Fault>"
                "<faultcode>soap:Client</faultcode><faultstring>x</faultstring></soap:Fault></soap:Body></soap:Envelope>"),
         2, callError(12), {}},
        {"FaultWithOwnPrefixAndSoapEnv",
         answer("<?xml version=\"1.0\"?>\n<env:Envelope xmlns:env=\"" + kSoap11Env + "\" xmlns:SOAP-ENV=\"" +
                kSoap11Env + "\"><env:Body><env:Fault><faultcode>env:Server</faultcode><faultstring>x</faultstring>"
                "</env:Fault></env:Body></env:Envelope>"),
         -8, callError(2), {}},
        {"FaultWithMalformedIdChild",
         answer(bodyAround("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><extra id=\"_1\" xsi:type=\"xsd:int\">"
                           "abc</extra></SOAP-ENV:Fault>")),
         -7, callError(3), {}},
        {"FaultWithMalformedDetail",
         answer(bodyAround("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><detail><x id=\"_1\" "
                           "xsi:type=\"xsd:int\">abc</x></detail></SOAP-ENV:Fault>")),
         -7, callError(3), {}},
        {"Soap12FaultMalformedIdChildInCode",
         answer(envelopeAround("<SOAP-ENV:Body><SOAP-ENV:Fault><SOAP-ENV:Code><SOAP-ENV:Value>SOAP-ENV:Receiver"
                               "</SOAP-ENV:Value><x id=\"_1\" xsi:type=\"xsd:int\">abc</x></SOAP-ENV:Code>"
                               "</SOAP-ENV:Fault></SOAP-ENV:Body>",
                               "", kSoap12Env)),
         -7, callError(3), {}},
        {"Soap12FaultMalformedIdChildInReason",
         answer(envelopeAround("<SOAP-ENV:Body><SOAP-ENV:Fault><SOAP-ENV:Code><SOAP-ENV:Value>SOAP-ENV:Receiver"
                               "</SOAP-ENV:Value></SOAP-ENV:Code><SOAP-ENV:Reason><x id=\"_1\" xsi:type=\"xsd:int\">"
                               "abc</x></SOAP-ENV:Reason></SOAP-ENV:Fault></SOAP-ENV:Body>",
                               "", kSoap12Env)),
         -7, callError(3), {}},
        {"Soap12FaultSubcode",
         answer(envelopeAround("<SOAP-ENV:Body><SOAP-ENV:Fault><SOAP-ENV:Code><SOAP-ENV:Value>SOAP-ENV:Sender"
                               "</SOAP-ENV:Value><SOAP-ENV:Subcode><SOAP-ENV:Value>m:Busy</SOAP-ENV:Value>"
                               "</SOAP-ENV:Subcode></SOAP-ENV:Code></SOAP-ENV:Fault></SOAP-ENV:Body>",
                               " xmlns:m=\"urn:m\"", kSoap12Env)),
         -9, callError(1), {}},
        {"FaultWithTextDetail",
         answer(bodyAround("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Client</faultcode><detail>bad key</detail>"
                           "</SOAP-ENV:Fault>")),
         -9, callError(1), {}},
        {"FaultWithMalformedIdAfterDetailValue",
         answer(bodyAround("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Client</faultcode><detail><VormCommonPrivate:Response/>"
                           "<x id=\"_1\" xsi:type=\"xsd:int\">abc</x></detail></SOAP-ENV:Fault>")),
         -9, callError(1), {}},
        {"MalformedIdAfterFault",
         answer(bodyAround("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Client</faultcode></SOAP-ENV:Fault>"
                           "<x id=\"_1\" xsi:type=\"xsd:int\">abc</x>")),
         -6, callError(4), {}},
        {"FaultWithDetail",
         answer(bodyAround("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Client</faultcode><faultstring>bad key</faultstring>"
                           "<detail><VormCommonPrivate:Response><iReturnValue>1</iReturnValue></VormCommonPrivate:Response>"
                           "</detail></SOAP-ENV:Fault>")),
         -9, callError(1), {}},
    };
    // clang-format on
    return cases;
}

// Most rows expect a refusal, and a few of their neighbours are accepted to mark the border:
// status 599 is reported as such and returns 589, while 600 counts as a malformed header, 29, and
// returns 19. Status 65736 would look like 200 if only its low 16 bits were kept, as 65736 - 65536
// = 200. The named return codes below are again ten under the runtime's errors: 19 for 29, 26 for
// 36 and 22 for 32.
const std::vector<ReplyCase>& refusalCases() {
    // A refused host has its own line and the plain return code -1. The runtime is not involved,
    // so there is no callError text and the rule of ten does not apply: a row showing -11 with
    // callError(-1) means a connection that was made and then ended.
    const std::string refused = "connection impossible\n";
    // Captures `refused` by reference, which holds because the lambda is called only while the
    // table below is being initialized, within this same call. The rows it makes differ in nothing
    // but name and host, so a difference in outcome can come only from the host text.
    auto withHost = [&](std::string name, std::string host) {
        // The script holds a good reply although no connection is expected. Should the host be
        // accepted after all, the read would return 0 with the bytes of "12" instead of -1 with no
        // value, and the case would fail clearly rather than end in some other error that
        // resembles a refusal.
        ReplyCase c{std::move(name), answer(kOk12), -1, refused, {}};
        // Set by name because the host is not among the leading members that the braces fill. Rows
        // without a host leave it unset, and hostText then supplies the loopback address with the
        // module's port.
        c.host = std::move(host);
        return c;
    };
    // 29, the toolkit's HTTP error: a status line without a status from 100
    // to 599, or the line of an HTTP request.
    const int malformedHeader = 19;
    // 36 and 32, the toolkit's MIME and DIME errors: attachment packages.
    const int mimePackage = 26, dimePackage = 22;
    // The length 8 is needed because the bytes contain zeros: a std::string built from the literal
    // alone would stop at the first one and keep two bytes. A complete, readable reply follows the
    // eight bytes, so the refusal rests on how the data begins and not on a lack of XML. The same
    // record is used bare and behind an HTTP header that names its type, and both ways must give
    // the same error.
    const std::string dimeRecord = std::string("\x0c\x20\x00\x00\x00\x00\x00\x00", 8) + kOk12;
    // clang-format off
    static const std::vector<ReplyCase> cases = {
        // Host texts from which no host can be taken: refused before any
        // connection, never handed to the runtime (which would use stdin and
        // stdout in place of a connection).
        withHost("HostEmpty", ""),
        withHost("HostBlank", " "),
        withHost("HostPortOnly", ":{port}"),
        withHost("HostIpv6Loopback", "::1"),
        withHost("HostLeadingBlank", " 127.0.0.1:{port}"),
        withHost("HostTrailingBlank", "127.0.0.1:{port} "),
        withHost("HostUserPartOnly", "module@:{port}"),
        // Port texts that are no port number: the runtime would take 70000
        // as 4464, digits followed by letters as the digits, nothing as 0.
        withHost("HostPort0", "127.0.0.1:0"),
        withHost("HostPort65536", "127.0.0.1:65536"),
        withHost("HostPort70000", "127.0.0.1:70000"),
        withHost("HostPort99999", "127.0.0.1:99999"),
        withHost("HostPortWithLetters", "127.0.0.1:{port}abc"),
        withHost("HostPortEmpty", "127.0.0.1:"),
        withHost("HostPortSigned", "127.0.0.1:+{port}"),
        [] {
            // A user part before the host is taken apart by the runtime
            // (with its %-escapes) and changes nothing on the wire.
            ReplyCase c{"HostWithUserPart", answer(kOk12), 0, "", {49, 50, 0}};
            // The one host in this table that is set and still accepted. What follows the "@" is a
            // complete address, so the read connects and returns the value. HostUserPartOnly has
            // the same form with nothing between "@" and the port, and is refused because no host
            // remains.
            c.host = "%!!@127.0.0.1:{port}";
            return c;
        }(),
        // HTTP status lines the read cannot take a status from.
        {"HttpStatus10", answer(http("HTTP/1.1 10 Odd", "", kOk12)), malformedHeader, callError(29), {}},
        {"HttpStatus20", answer(http("HTTP/1.1 20 Odd", "", kOk12)), malformedHeader, callError(29), {}},
        {"HttpStatus99", answerAndClose("HTTP/1.1 99 Odd\r\n\r\n"), malformedHeader, callError(29), {}},
        {"HttpStatus600", answer(http("HTTP/1.1 600 Odd", "", kOk12)), malformedHeader, callError(29), {}},
        {"HttpStatusBeyond16Bits", answer(http("HTTP/1.1 65736 OK", "", kOk12)), malformedHeader, callError(29), {}},
        {"HttpStatusMissing", answer(http("HTTP/1.1 OK", "", kOk12)), malformedHeader, callError(29), {}},
        {"HttpRequestLine", answer(http("DELETE / HTTP/1.1", "", kOk12)), malformedHeader, callError(29), {}},
        {"HttpPostRequestLine", answer(http("POST /module HTTP/1.1", "", kOk12)), malformedHeader, callError(29), {}},
        {"FirstLineNeitherXmlNorHttp", answerAndClose("hello module\r\n\r\n" + kOk12), malformedHeader,
         callError(29), {}},
        {"HttpStatus599", answerAndClose("HTTP/1.1 599 Odd\r\n\r\n"), 589, callError(599), {}},
        {"HttpStatus100Only", answerAndClose("HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 20 Odd\r\n\r\n"),
         malformedHeader, callError(29), {}},
        // Header fields the runtime would take apart, %-escapes included.
        {"HttpContentTypeEscapes", answer(http(kHttp11, "Content-Type: text/xml; charset=%!!; x=\"%zz\"\r\n", kOk12)),
         0, "", {49, 50, 0}},
        {"HttpAuthenticateEscapes", answer(http(kHttp11, "WWW-Authenticate: Basic realm=%!!%\r\n", kOk12)), 0, "",
         {49, 50, 0}},
        // Attachment packages, refused before the runtime reads them.
        {"MimePackage", answer("--b\r\nContent-ID: <\r\n\r\n" + kOk12 + "\r\n--b--\r\n"), mimePackage,
         callError(36), {}},
        {"MimePackageAfterBlanks", answer("\r\n --b\r\nContent-ID: <\r\n\r\n" + kOk12), mimePackage,
         callError(36), {}},
        {"MimePackageInPieces", [] {
             // The same kind of package as MimePackage, without the closing boundary. That end
             // plays no part, since the refusal is decided at the start of the data.
             auto s = answer("--b\r\nContent-ID: <\r\n\r\n" + kOk12);
             // One byte at a time, so the two hyphens that open the package arrive separately. A
             // check that looked only at the first piece would see a single "-" and could not
             // tell; the outcome must equal that of the reply sent whole.
             s.pieceSize = 1;
             return s;
         }(), mimePackage, callError(36), {}},
        {"HttpMultipart",
         answer(http(kHttp11, "Content-Type: multipart/related; boundary=\"b\"; start=\"\"; type=\"text/xml\"\r\n",
                     "--b\r\nContent-ID: <\r\n\r\n" + kOk12 + "\r\n--b--\r\n")),
         mimePackage, callError(36), {}},
        {"HttpDime", answer(http(kHttp11, "Content-Type: application/dime\r\n", dimeRecord)), dimePackage,
         callError(32), {}},
        {"DimeRecord", answer(dimeRecord), dimePackage, callError(32), {}},
        // Replies that lead the runtime into its own edge cases: a duplicate
        // id on a string read through the dispatch (the runtime copies the
        // id onto itself), and the six bytes of a UTF-8 lead byte 0xFF where
        // an attribute value begins (its decoder returns the largest int,
        // which its blank test increments).
        {"DuplicateIdOnStrings",
         answer(bodyAround(replyElement(status(0, 0) + byteArray({1})) +
                           "<a id=\"_1\" xsi:type=\"xsd:string\">x</a><b id=\"_1\" xsi:type=\"xsd:string\">y</b>")),
         14, callError(24), {}},
        // More attribute names than the runtime can afford to keep.
        {"HundredThousandAttributes", answer(bodyAround(replyElement(status(0, 0) + byteArray({1}), [] {
             // Collects the attributes for the start tag of the reply element, so the flood of
             // names comes before the status and the array. The read is expected to fail there
             // with 44, and the byte 1 that the array holds must not reach the caller's buffer.
             std::string attributes;
             // The running number makes each name distinct, which matters because the limit counts
             // distinct names: one name repeated would not reach it. The names are short here, a0
             // to a99999, and the total is about 1.09 million bytes, so this case presses on the
             // number of names where the long ones below press on their size. The limit of 256 is
             // passed early, with almost all of the tag still to come.
             for (int i = 0; i < 100000; ++i)
                 attributes += " a" + std::to_string(i) + "=\"1\"";
             // The text begins with a blank, as replyElement's attributes do elsewhere in these
             // tables, so the first name stays apart from the element name.
             return attributes;
         }()))),
         34, callError(44), {}},
        // Long attribute names, the most bytes a name keeps each (the name
        // count keeps them in a block once they pass a few KiB): read within
        // the limit of names, refused past it.
        {"LongAttributeNames", answer(bodyAround(replyElement(status(0, 0) + byteArray({1}), longAttributes(200)))), 0,
         "", {1}},
        {"LongAttributeNamesPastTheLimit",
         answer(bodyAround(replyElement(status(0, 0) + byteArray({1}), longAttributes(kMaxAttributeNames + 1)))),
         34, callError(44), {}},
        // A value without quotes (the runtime would read on from its end as
        // more attributes), here of bytes its UTF-8 decoder takes unchecked:
        // refused like too many names.
        {"AttributeValueOf0xFFBytes",
         answer(bodyAround(replyElement(status(0, 0) + "<sArray a=\xFF\xBF\xFF\xFF\xFF\xFF>" + "</sArray>"))),
         34, callError(44), {}},
    };
    // clang-format on
    return cases;
}

}  // namespace kavorm::test
