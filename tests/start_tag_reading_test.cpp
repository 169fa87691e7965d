// The start tags after the Envelope's read straight from the receive buffer
// leave the context as the runtime's own reading does: every message is
// walked element by element (each start tag, text and end tag) with the
// direct reading on and off, received at once, cut at every receive
// boundary and fed byte by byte, and under every memory limit that cuts the
// walk, and the whole context is compared after every step.
#include "service/encoding/start_tag_reading.h"
#include "service/encoding/xml_reading.h"
#include "service/exchange/envelope.h"
#include "service/plugins/start_tags.h"
#include "support/context_state.h"
#include "support/cut_receive.h"
#include "support/messages.h"

#include "soapH.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavorm::test {
namespace {

struct Walk {
    std::vector<std::string> states;  // after the Body's start, then after every step
    size_t heldBefore = 0;            // what the context held before the Envelope's start
    size_t heldAfter = 0;             // and at the walk's end
    size_t started = 0;               // start tags read in the Body (or failing after the name)
    size_t directReads = 0;           // of them, those read straight from the buffer
};

// Reads the Envelope, the Header and the Body's start as the reply reader
// does, then every element inside the Body: start tags (any name), texts and
// end tags, to the Body's end or the first failure.
Walk walk(const std::string& bytes, size_t firstCut, size_t perReceive, bool direct, size_t limit = 0) {
    xml::useDirectStarts(direct);
    CutSource source{bytes, 0, firstCut, perReceive};
    CutReceiveContext c(source, limit);
    struct soap* soap = &c.soap;
    Walk w;
    if (!c.ready) {
        w.states.push_back("begin_recv " + std::to_string(soap->error));
        xml::useDirectStarts(true);
        return w;
    }
    w.heldBefore = memory::held(soap);
    if (envelope::beginIn(soap) == SOAP_OK && envelope::headerIn(soap) == SOAP_OK)
        envelope::bodyBeginIn(soap);
    w.states.push_back(parsingState(soap));
    int depth = 0;
    for (int step = 0; soap->error == SOAP_OK && step < 400; ++step) {
        const xml::DirectStart start = xml::readStartTag(soap);
        if (start == xml::DirectStart::Read)
            ++w.directReads;
        int rc = start == xml::DirectStart::Failed ? soap->error : xml::beginElement(soap, nullptr);
        w.states.push_back("start " + parsingState(soap));
        if (rc != SOAP_NO_TAG && *soap->tag)
            ++w.started;
        if (rc == SOAP_OK) {
            depth += soap->body ? 1 : 0;
            continue;
        }
        if (rc != SOAP_NO_TAG)
            break;
        xml::ValueText text;
        rc = xml::readText(soap, text);
        w.states.push_back("text \"" + std::string(text.c_str()) + "\" " + parsingState(soap));
        if (rc || depth == 0)
            break;
        rc = xml::endElement(soap, nullptr);
        w.states.push_back("end " + parsingState(soap));
        if (rc)
            break;
        --depth;
    }
    w.heldAfter = memory::held(soap);
    xml::useDirectStarts(true);
    return w;
}

struct Form {
    const char* name;
    std::string bytes;
    bool direct;  // received at once, every start tag in the Body is read straight from the buffer (else some are not)
};

std::string envelope(const std::string& body, const std::string& envUri = kSoap11Env) {
    return soap_text::kXmlDeclaration + envelopeAround("<SOAP-ENV:Body>" + body + "</SOAP-ENV:Body>", "", envUri);
}

std::vector<Form> forms() {
    const std::string room(255, 'v');  // the longest value an entry of the look-aside buffer's size holds
    return {
        {"StatusAndArray", reply(0, 0, {1, 2, 255}), true},
        {"Fault", fault("SOAP-ENV:Client", "no such key"), true},
        {"PrettyPrinted",
         envelope(
             "\n  <VormCommonPrivate:ByteArrayResponse>\r\n    <sResponse>\n      <iReturnValue> 0 "
             "</iReturnValue>\n\t<syserrno>0</syserrno>\n    </sResponse>\n    <sArray xsi:type=\"SOAP-ENC:Array\"\n"
             "      SOAP-ENC:arrayType=\"xsd:unsignedByte[1]\" >\n      <item>7</item>\n    </sArray>\n  "
             "</VormCommonPrivate:ByteArrayResponse>\n"),
         true},
        {"InstructionsBetween", envelope("<?pi one?><a>1</a> <?pi two?>\n<b/>"), true},
        {"DeclarationsInTheBody",
         envelope("<a xmlns:enc=\"" + kSoap11Enc +
                  "\" xsi:type=\"enc:Array\" enc:arrayType=\"xsd:int[2]\" "
                  "xmlns=\"urn:d\"><b xmlns:enc=\"urn:other\" enc:offset=\"[1]\"/></a><c xmlns=\"\"/>"),
         true},
        {"SoapEncodingPatternUri",
         envelope("<a xmlns:e=\"http://www.w3.org/2003/05/soap-encoding\" e:arrayType=\"xsd:int[1]\"/>"), true},
        {"SameNamesAgain",
         envelope("<a x=\"1\" xsi:type=\"xsd:int\"/><b x=\"22\"/><c x=\"" + room + "\"/><d x=\"\" y=\"" + room +
                  "\"/><e x=\"" + room + "\"/>"),
         true},
        {"ValueLongerThanTheRoom", envelope("<a x=\"1\"/><b x=\"" + room + "v\"/>"), false},
        {"ValueLongerThanTheLookAsideBuffer", envelope("<a x=\"" + room + "v\"/>"), false},
        {"IdsAndReferences", envelope("<a href=\"#i1\"/><b id=\"i1\">3</b><c ref=\"i1\"/><d href=\"x\"/>"), true},
        {"NilAndNull", envelope("<a xsi:nil=\"true\"/><b xsi:null=\"1\"/><c xsi:nil=\"false\"/><d xsi:nil=\"1\">x</d>"),
         true},
        {"ArrayPositions",
         envelope("<a SOAP-ENC:arrayType=\"xsd:int[4]\" SOAP-ENC:offset=\"[1]\"><item SOAP-ENC:position=\"[2]\">5"
                  "</item><item SOAP-ENC:position=\"[1,3]\"/></a><b SOAP-ENC:arrayType=\"x[\"/>"
                  "<d SOAP-ENC:arrayType=\"xsd:int[][3]\"/>"
                  "<c SOAP-ENC:arrayType=\"" +
                  std::string(300, 't') + "[2]\"/>"),
         false},
        {"RootMustUnderstandActor",
         envelope("<a SOAP-ENC:root=\"1\" SOAP-ENV:mustUnderstand=\"0\"/><b SOAP-ENC:root=\"0\" "
                  "SOAP-ENV:actor=\"http://schemas.xmlsoap.org/soap/actor/next\"/><c SOAP-ENV:actor=\"urn:other\" "
                  "SOAP-ENV:mustUnderstand=\"true\" wsdl:required=\"true\"/>"),
         true},
        {"Soap12Attributes",
         envelope("<a SOAP-ENC:id=\"x\" SOAP-ENC:itemType=\"xsd:int\" SOAP-ENC:arraySize=\"2\" id=\"y\"/>"
                  "<b SOAP-ENC:ref=\"x\" ref=\"#y\" href=\"#z\" SOAP-ENV:role=\"urn:r\" "
                  "SOAP-ENV:mustUnderstand=\"1\"/><c SOAP-ENV:role=\"http://www.w3.org/2003/05/soap-envelope/role/"
                  "next\"/>",
                  kSoap12Env),
         true},
        {"UnknownVersion",
         envelope("<a id=\"1\" href=\"#2\" SOAP-ENC:arrayType=\"xsd:int[1]\" wsdl:required=\"true\"/>",
                  "http://www.w3.org/2099/05/soap-envelope"),
         true},
        {"PrefixesNotDeclared", envelope("<a foo:type=\"x\" type=\"y\" SOAP-ENC:nil=\"true\" foo:nil=\"1\"/>"), true},
        {"DeclarationsNamedAsAttributes",
         envelope("<a xmlns:type=\"urn:t\" xmlns:nil=\"urn:n\" xmlns:arrayType=\"" + kSoap11Enc + "\"/>"), true},
        {"SingleQuotesAndBlanks", envelope("<a\n\tx = 'y\"z' \r\nxsi:type='xsd:int'  ></a><b x='1'/>"), true},
        {"EmptyElementsAndText", envelope("<a/><b>text</b><c></c>  tail"), true},
        {"EncodingStyle",
         envelope("<a SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><b x=\"1\"/></a>"), false},
        {"Entity", envelope("<a x=\"&amp;\"/>"), false},
        {"NonAscii", envelope("<caf\xc3\xa9/>"), false},
        {"CommentBetween", envelope("<!-- c --><a/>"), false},
        {"CDataBetween", envelope("<a><![CDATA[x]]></a>"), true},
        {"WithoutValue", envelope("<a flag/>"), false},
        {"Duplicate", envelope("<a x=\"1\" x=\"2\"/>"), false},
        {"XmlnsPrefixed", envelope("<a xmlnsx=\"1\"/><b xmlns:=\"urn:e\"/>"), false},
        {"SlashThenBlank", envelope("<a x=\"1\"/ >"), false},
        {"ManyAttributes", envelope([] {
             std::string tag = "<a";
             for (int i = 0; i < 33; ++i)
                 tag += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
             return tag + "/>";
         }()),
         false},
        {"LongName", envelope("<" + std::string(256, 'n') + "/>"), false},
        {"Truncated",
         [] {
             const std::string whole = envelope("<b/><a x=\"1\"/>");
             return whole.substr(0, whole.find("<a x") + 5);
         }(),
         false},
    };
}

class StartTagReading : public ::testing::TestWithParam<Form> {};

TEST_P(StartTagReading, LeavesTheRuntimesStateAtEveryReceiveBoundary) {
    const Form& form = GetParam();
    const Walk whole = walk(form.bytes, 0, 0, true);
    const Walk runtime = walk(form.bytes, 0, 0, false);
    EXPECT_EQ(whole.states, runtime.states);
    EXPECT_EQ(runtime.directReads, 0u);
    EXPECT_GT(whole.started, 0u);
    if (form.direct) {
        EXPECT_EQ(whole.directReads, whole.started);
    } else {
        EXPECT_LT(whole.directReads, whole.started);
    }
    for (size_t cut = 1; cut <= form.bytes.size() + 1; ++cut) {
        for (size_t perReceive : {size_t{0}, size_t{1}}) {
            ASSERT_EQ(walk(form.bytes, cut, perReceive, true).states, walk(form.bytes, cut, perReceive, false).states)
                << "first receive " << cut << ", then " << perReceive;
        }
    }
}

// Every allocation of the walk fails in turn: the walk fails where the
// runtime's fails, with the same state.
TEST_P(StartTagReading, FailsAsTheRuntimeUnderEveryMemoryLimit) {
    const Form& form = GetParam();
    const Walk full = walk(form.bytes, 0, 0, false);
    for (size_t limit = full.heldBefore; limit <= full.heldAfter + 64; limit += 4)
        ASSERT_EQ(walk(form.bytes, 0, 0, true, limit).states, walk(form.bytes, 0, 0, false, limit).states)
            << "limit " << limit;
}

INSTANTIATE_TEST_SUITE_P(Forms, StartTagReading, ::testing::ValuesIn(forms()),
                         [](const ::testing::TestParamInfo<Form>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace kavorm::test
