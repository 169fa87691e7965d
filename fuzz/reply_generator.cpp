#include "reply_generator.h"

#include "support/soap_text.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace kavorm::fuzz {
namespace {

using soap_text::kSoap11Enc;
using soap_text::kSoap11Env;
using soap_text::kSoap12Env;
using soap_text::kXsd;
using soap_text::kXsi;
const std::string kSoap12Enc = "http://www.w3.org/2003/05/soap-encoding";
const std::string kOldXsi = "http://www.w3.org/1999/XMLSchema-instance";

// A reply stops growing past this (runs are cut short), so that a large
// input costs a tenth of a second or so under the sanitizers and the fuzzer
// keeps its pace; it holds some 25,000 attribute names or 7,000 ids, enough
// for a cost that grows faster than the reply to show.
constexpr size_t kMaxReplyBytes = size_t{256} << 10;

// A run of nesting goes this deep whatever it costs in bytes: past the
// 10,000 levels a context reads, and deeper than a small stack holds.
constexpr size_t kMaxLevels = 12000;

// Numbers at the edges of the widths the readers keep them in: 8, 16, 32
// and 64 bits, the 1,000,000-item limit, 2^40 (the largest number of a
// bracketed size), and beyond 64 bits.
const char* const kEdgeNumbers[] = {
    "0",
    "1",
    "2",
    "3",
    "4",
    "7",
    "16",
    "127",
    "128",
    "255",
    "256",
    "32767",
    "32768",
    "65535",
    "65536",
    "999999",
    "1000000",
    "1000001",
    "2147483647",
    "2147483648",
    "4294967295",
    "4294967296",
    "4294967297",
    "1099511627775",
    "1099511627776",
    "1099511627777",
    "4611686018427387904",
    "9223372036854775807",
    "9223372036854775808",
    "18446744073709551615",
    "18446744073709551616",
    "99999999999999999999999",
    "-1",
    "-2",
    "-128",
    "-129",
    "-32769",
    "-65536",
    "-2147483648",
    "-2147483649",
    "-4294967296",
    "-4294967297",
    "-1099511627776",
    "-9223372036854775808",
};

// Number texts that are not plain decimals.
const char* const kOddNumbers[] = {
    "",
    " ",
    "+1",
    " 7 ",
    "007",
    "1e3",
    "0x1F",
    "1.5",
    "&#49;2",
    "INF",
    "-INF",
    "NaN",
    "1 2",
    "1,2",
    "--1",
    "9a",
    "\t3\n",
    "&#x31;",
    "\xC2\xA0\061" /* a no-break space, then 1 */,
};

// Comments, processing instructions, CDATA and the like between elements,
// with the forms where the runtime's reading ends them early or late.
const char* const kNoise[] = {
    "<!--x-->",
    "<!--x-- y>",
    "<!--x-- y-->",
    "<!-- <a b=\"c\" d=\"e\"> -->",
    "<!---->",
    "<!--->-->",
    "<?a?b>",
    "<?pi data?>",
    "<?x <a b=\"c\"?>",
    "<![CDATA[<x a=\"1\"/>]]>",
    "<![CDATA[]]]]>",
    " \r\n\t",
    "<!DOCTYPE x>",
    "<!DOCTYPE x [<!ENTITY e \"<a b='c'/>\">]>",
    "&#32;",
    "text",
};

const char* const kItemTypes[] = {
    "xsd:unsignedByte", "xsd:unsignedLong", "xsd:unsignedShort", "xsd:anyType",  "xsd:ur-type",
    "xsd:string",       "xsd:int",          "SOAP-ENC:Array",    "unsignedLong", "",
};

const char* const kBaseTypes[] = {
    "xsd:int",   "xsd:unsignedLong", "xsd:unsignedShort", "xsd:unsignedByte", "xsd:byte",
    "xsd:short", "xsd:long",         "xsd:unsignedInt",   "xsd:float",        "xsd:double",
    "xsd:char",  "xsd:string",       "xsd:base64Binary",  "xsd:QName",        "xsd:boolean",
};

const char* const kFaultCodes[] = {
    "SOAP-ENV:Server",
    "SOAP-ENV:Client",
    "SOAP-ENV:MustUnderstand",
    "SOAP-ENV:VersionMismatch",
    "SOAP-ENV:Sender",
    "SOAP-ENV:Receiver",
    "x:Other",
    "",
    "Server",
    "SOAP-ENV:DataEncodingUnknown",
};

template <typename T, size_t N>
constexpr size_t countOf(T (&)[N]) {
    return N;
}

// The input, one decision per byte; zeros once it is used up.
class Input {
  public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool exhausted() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    size_t below(size_t n) { return n ? byte() % n : 0; }
    // One in eight, one in two: false once the input is used up.
    bool rarely() { return byte() >= 224; }
    bool sometimes() { return byte() >= 128; }
    template <typename T, size_t N>
    const T& pick(T (&options)[N]) {
        return options[below(N)];
    }
    // Mostly 1 to 4; one time in thirty-two a power of two from 8 to 2^15.
    size_t runLength() {
        const uint8_t b = byte();
        return b < 248 ? 1 + b % 4 : size_t{1} << (3 + (b % 8) * 12 / 7);
    }

  private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

class Generator {
  public:
    explicit Generator(Input& in) : in_(in) {}

    std::string reply() {
        const uint8_t framing = in_.byte();
        std::string xml = document();
        switch (framing % 8) {
        case 3: return http(xml, true);
        case 4: return http(xml, false);
        case 5:
        case 6: return chunked(xml);
        case 7: return "HTTP/1.1 100 Continue\r\n\r\n" + http(xml, true);
        default: return xml;
        }
    }

  private:
    bool full() const { return out_.size() > kMaxReplyBytes; }

    std::string number() {
        const uint8_t b = in_.byte();
        std::string text;
        if (b < 176) {
            text = kEdgeNumbers[b % countOf(kEdgeNumbers)];
        } else if (b < 208) {
            if (in_.rarely())
                text = "-";
            const size_t digits = 1 + in_.below(24);
            for (size_t i = 0; i < digits; ++i)
                text += static_cast<char>('0' + in_.below(10));
        } else if (b < 232) {
            // Any value below 2^40 from five bytes, so that a mutation of
            // the input's bytes reaches any exact value a fold can wrap to.
            std::uint64_t value = 0;
            for (int i = 0; i < 5; ++i)
                value = value << 8 | in_.byte();
            text = std::to_string(value);
        } else {
            text = kOddNumbers[b % countOf(kOddNumbers)];
        }
        if (in_.rarely())
            text = (in_.sometimes() ? " " : "000") + text + (in_.sometimes() ? " " : "");
        return text;
    }

    // "d1,d2,..." with commas, blanks or both between the numbers.
    std::string numberList() {
        const size_t n = in_.rarely() ? in_.below(8) : 1 + in_.below(3);
        std::string text;
        for (size_t i = 0; i < n; ++i) {
            if (i) {
                static const char* const kSeparators[] = {",", " ", ", ", ",,", "\t"};
                text += in_.pick(kSeparators);
            }
            text += number();
        }
        return text;
    }

    std::string bracketed() {
        std::string text = "[" + numberList() + "]";
        const uint8_t form = in_.byte();
        if (form >= 248)
            text += "[" + numberList() + "]";  // an array of arrays
        else if (form >= 240)
            text.pop_back();  // no closing bracket
        else if (form >= 236)
            text = "[*]";
        return text;
    }

    // Noise between elements, in one reply out of four: then each place
    // takes one of the forms above one time in four.
    void noise() {
        if (!noisy_ || in_.byte() < 192)
            return;
        out_ += in_.pick(kNoise);
    }

    std::string idName() { return "_" + std::to_string(1 + in_.below(8)); }

    // ' href="#_n"' (SOAP 1.1) or ' ref="_n"', ' SOAP-ENC:ref="_n"' (1.2),
    // now and then the other version's form or a name without "#".
    std::string referenceAttribute() {
        const uint8_t form = in_.byte();
        const std::string id = idName();
        if (form >= 240)
            return " href=\"" + id + "\"";
        if ((version_ == 2) != (form >= 200))
            return (form & 1 ? " ref=\"" : " SOAP-ENC:ref=\"") + id + "\"";
        return " href=\"#" + id + "\"";
    }

    std::string idAttribute() {
        const uint8_t form = in_.byte();
        return (form >= 240 ? " SOAP-ENC:id=\"" : " id=\"") + idName() + "\"";
    }

    // Attributes a run of distinct names long, on an element of its own.
    void namesRun() {
        const size_t n = in_.runLength();
        out_ += "<names";
        for (size_t i = 0; i < n && !full(); ++i)
            out_ += " a" + std::to_string(i) + "=\"\"";
        out_ += "/>";
    }

    // Elements a run long, each defining an id of its own.
    void idsRun() {
        const size_t n = in_.runLength();
        const std::string type = in_.pick(kBaseTypes);
        for (size_t i = 0; i < n && !full(); ++i)
            out_ += "<v id=\"r" + std::to_string(i) + "\" xsi:type=\"" + type + "\">1</v>";
    }

    // Unknown elements nested a run deep.
    void nestingRun() {
        const size_t n = in_.runLength();
        size_t opened = 0;
        for (; opened < n && opened < kMaxLevels; ++opened)
            out_ += "<d>";
        for (size_t i = 0; i < opened; ++i)
            out_ += "</d>";
    }

    void item(const std::string& type) {
        static const char* const kItemNames[] = {"item", "x", "SOAP-ENC:unsignedByte", "VormCommonPrivate:item"};
        const std::string name = in_.rarely() ? in_.pick(kItemNames) : "item";
        out_ += "<" + name;
        if (in_.sometimes())
            out_ += " SOAP-ENC:position=\"" + bracketed() + "\"";
        if (in_.rarely())
            out_ += " xsi:type=\"" + (in_.sometimes() ? type : std::string(in_.pick(kBaseTypes))) + "\"";
        if (in_.rarely())
            out_ += idAttribute();
        if (in_.rarely()) {
            out_ += in_.sometimes() ? referenceAttribute() : " xsi:nil=\"true\"";
            out_ += "/>";
            return;
        }
        out_ += ">" + number() + "</" + name + ">";
    }

    // A SOAP-encoded array named `name` of items of `type`.
    void array(const std::string& name, const std::string& type, bool independent) {
        out_ += "<" + name;
        if (independent || in_.rarely())
            out_ += idAttribute();
        if (!independent && in_.rarely()) {
            out_ += referenceAttribute() + "/>";
            return;
        }
        if (!in_.rarely())
            out_ += " xsi:type=\"SOAP-ENC:Array\"";
        const bool soap12 = (version_ == 2) != in_.rarely();
        const std::string itemType = in_.rarely() ? std::string(in_.pick(kItemTypes)) : type;
        if (soap12) {
            out_ += " SOAP-ENC:itemType=\"" + itemType + "\"";
            const uint8_t form = in_.byte();
            out_ += " SOAP-ENC:arraySize=\"" +
                    (form >= 240   ? std::string("*")
                     : form >= 224 ? bracketed()
                                   : numberList()) +
                    "\"";
        } else if (!in_.rarely()) {
            out_ += " SOAP-ENC:arrayType=\"" + itemType + bracketed() + "\"";
        }
        if (in_.sometimes())
            out_ += " SOAP-ENC:offset=\"" + bracketed() + "\"";
        if (in_.rarely()) {
            out_ += " xsi:nil=\"true\"/>";
            return;
        }
        out_ += ">";
        const size_t items = in_.below(6);
        for (size_t i = 0; i < items && !full(); ++i) {
            noise();
            item(type);
        }
        if (in_.rarely()) {
            // One plain item repeated a run long.
            const std::string text = "<item>" + number() + "</item>";
            const size_t n = in_.runLength();
            for (size_t i = 0; i < n && !full(); ++i)
                out_ += text;
        }
        out_ += "</" + name + ">";
    }

    std::string arrayItemType() {
        static const char* const kKinds[] = {"xsd:unsignedLong", "xsd:unsignedShort", "xsd:unsignedByte"};
        return in_.pick(kKinds);
    }

    void baseValue(const std::string& name, bool independent) {
        const std::string type = in_.pick(kBaseTypes);
        out_ += "<" + name;
        if (independent)
            out_ += idAttribute();
        if (independent || in_.rarely())
            out_ += " xsi:type=\"" + type + "\"";
        if (in_.rarely()) {
            out_ += in_.sometimes() ? referenceAttribute() : " xsi:nil=\"true\"";
            out_ += "/>";
            return;
        }
        out_ += ">";
        out_ += type == "xsd:base64Binary" ? std::string(in_.sometimes() ? "QUJD" : "QU=JD*") : number();
        out_ += "</" + name + ">";
    }

    // An element of the Body after the reply, a Header entry or a detail's child.
    void independentElement() {
        noise();
        switch (in_.below(10)) {
        case 0:
        case 1:
        case 2: array("a", arrayItemType(), true); break;
        case 3:
        case 4: baseValue("v", true); break;
        case 5: out_ += "<unknown" + idAttribute() + "><x>1</x></unknown>"; break;
        case 6: namesRun(); break;
        case 7: idsRun(); break;
        case 8: nestingRun(); break;
        default: array("VormCommonPrivate:unsignedByte16FixedArrayParam", "xsd:unsignedByte", true); break;
        }
    }

    void status() {
        out_ += "<sResponse";
        if (in_.rarely()) {
            out_ += referenceAttribute() + "/>";
            return;
        }
        out_ += ">";
        noise();
        out_ += "<iReturnValue>" + number() + "</iReturnValue>";
        noise();
        out_ += "<syserrno>" + number() + "</syserrno>";
        out_ += "</sResponse>";
    }

    void response() {
        out_ += "<VormCommonPrivate:ByteArrayResponse";
        if (in_.rarely())
            out_ += idAttribute();
        out_ += ">";
        const size_t fields = in_.rarely() ? in_.below(5) : 2;
        const bool arrayFirst = in_.rarely();
        for (size_t i = 0; i < fields && !full(); ++i) {
            noise();
            const size_t which = (i + arrayFirst) % 2;
            if (in_.rarely())
                independentElement();
            else if (which == 0)
                status();
            else
                array("sArray", "xsd:unsignedByte", false);
        }
        out_ += "</VormCommonPrivate:ByteArrayResponse>";
    }

    void detail(const std::string& tag) {
        out_ += "<" + tag + ">";
        const size_t n = in_.below(3);
        for (size_t i = 0; i < n && !full(); ++i)
            independentElement();
        if (in_.rarely())
            out_ += "some <b>literal</b> text";
        out_ += "</" + tag + ">";
    }

    void fault11() {
        out_ += "<SOAP-ENV:Fault>";
        noise();
        out_ += "<faultcode>" + std::string(in_.pick(kFaultCodes)) + "</faultcode>";
        out_ += "<faultstring>module fault</faultstring>";
        if (in_.rarely())
            out_ += "<faultactor>x</faultactor>";
        if (in_.sometimes())
            detail("detail");
        out_ += "</SOAP-ENV:Fault>";
    }

    void fault12() {
        out_ += "<SOAP-ENV:Fault><SOAP-ENV:Code>";
        out_ += "<SOAP-ENV:Value>" + std::string(in_.pick(kFaultCodes)) + "</SOAP-ENV:Value>";
        const size_t depth = in_.sometimes() ? in_.runLength() : 0;
        size_t opened = 0;
        for (; opened < depth && opened < kMaxLevels; ++opened) {
            out_ += "<SOAP-ENV:Subcode>";
            if (!in_.rarely())
                out_ += "<SOAP-ENV:Value>x:c" + std::to_string(opened) + "</SOAP-ENV:Value>";
        }
        for (size_t i = 0; i < opened; ++i)
            out_ += "</SOAP-ENV:Subcode>";
        out_ += "</SOAP-ENV:Code>";
        noise();
        out_ += "<SOAP-ENV:Reason><SOAP-ENV:Text xml:lang=\"en\">module fault</SOAP-ENV:Text></SOAP-ENV:Reason>";
        if (in_.sometimes())
            detail("SOAP-ENV:Detail");
        out_ += "</SOAP-ENV:Fault>";
    }

    void header() {
        out_ += "<SOAP-ENV:Header>";
        const size_t n = in_.below(3);
        for (size_t i = 0; i < n && !full(); ++i) {
            if (in_.rarely())
                out_ += std::string("<h SOAP-ENV:mustUnderstand=\"") + (in_.sometimes() ? "1" : "true") + "\"/>";
            else
                independentElement();
        }
        out_ += "</SOAP-ENV:Header>";
    }

    std::string declarations() {
        using soap_text::declaration;
        std::string d = declaration("SOAP-ENV", version_ == 2 ? kSoap12Env : kSoap11Env) +
                        declaration("SOAP-ENC", version_ == 2 ? kSoap12Enc : kSoap11Enc) +
                        declaration("xsi", in_.rarely() ? kOldXsi : kXsi) + declaration("xsd", kXsd) +
                        declaration("VormCommonPrivate", soap_text::serviceUri("VormCommonPrivate"));
        if (in_.rarely())
            d += declaration("VormCommon", soap_text::serviceUri("VormCommon"));
        if (in_.rarely()) {
            // The other version's envelope namespace under a second prefix.
            d += declaration("e2", version_ == 2 ? kSoap11Env : kSoap12Env);
        }
        return d;
    }

    std::string document() {
        version_ = in_.rarely() ? 2 : 1;
        noisy_ = in_.byte() >= 192;
        if (in_.rarely())
            out_ += "\xEF\xBB\xBF";
        if (!in_.rarely())
            out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
        noise();
        out_ += "<SOAP-ENV:Envelope" + declarations() + ">";
        noise();
        if (in_.rarely())
            header();
        noise();
        out_ += "<SOAP-ENV:Body>";
        noise();
        const size_t body = in_.below(8);
        if (body == 5)
            fault11();
        else if (body == 6)
            fault12();
        else if (body != 7)
            response();
        const size_t independents = in_.below(4);
        for (size_t i = 0; i < independents && !full(); ++i)
            independentElement();
        noise();
        out_ += "</SOAP-ENV:Body>";
        noise();
        out_ += "</SOAP-ENV:Envelope>";
        noise();
        std::string xml;
        xml.swap(out_);
        return xml;
    }

    std::string statusLine() {
        static const char* const kLines[] = {"HTTP/1.1 200 OK", "HTTP/1.0 200 OK", "HTTP/1.1 500 Internal Server Error",
                                             "HTTP/1.1 202 Accepted", "HTTP/1.1 404 Not Found"};
        return in_.rarely() ? in_.pick(kLines) : kLines[0];
    }

    std::string http(const std::string& body, bool rightLength) {
        std::string out = statusLine() + "\r\nContent-Type: text/xml; charset=utf-8\r\n";
        if (in_.rarely())
            out += "Connection: close\r\n";
        out += "Content-Length: " + (rightLength ? std::to_string(body.size()) : number()) + "\r\n\r\n";
        return out + body;
    }

    // The body in chunks whose sizes the input gives (the rest in one chunk
    // once it is used up), each size line in one of its forms.
    std::string chunked(const std::string& body) {
        std::string out = statusLine() + "\r\nTransfer-Encoding: chunked\r\n\r\n";
        size_t at = 0;
        while (at < body.size()) {
            size_t n = in_.exhausted() ? body.size() - at : 1 + in_.byte();
            if (n > body.size() - at)
                n = body.size() - at;
            char line[64];
            const uint8_t form = in_.byte();
            if (form >= 248)
                std::snprintf(line, sizeof line, "%zx;name=value\r\n", n);
            else if (form >= 240)
                std::snprintf(line, sizeof line, "%zX\r\n", n);
            else if (form >= 236)
                std::snprintf(line, sizeof line, "000%zx \r\n", n);
            else if (form >= 232)
                std::snprintf(line, sizeof line, "%zx\r\n", n + 1);  // announces a byte more
            else
                std::snprintf(line, sizeof line, "%zx\r\n", n);
            out += line;
            out.append(body, at, n);
            out += "\r\n";
            at += n;
        }
        out += "0\r\n";
        if (in_.rarely())
            out += "Trailer-Field: x\r\n";
        return out + "\r\n";
    }

    Input& in_;
    std::string out_;
    int version_ = 1;
    bool noisy_ = false;
};

}  // namespace

std::string generateReply(const uint8_t* data, size_t size) {
    Input in(data, size);
    return Generator(in).reply();
}

}  // namespace kavorm::fuzz
