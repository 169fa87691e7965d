// The Envelope's start tag read straight from the receive buffer leaves the
// context as the runtime's own reading does: every start form, cut at every
// receive boundary and fed byte by byte, under every memory limit that cuts
// its allocations, gives the same state with the direct reading on and off;
// and every reply of the shared table reads alike with the direct reading
// of every start tag on and off.
#include "service/exchange/envelope.h"
#include "service/exchange/envelope_start.h"
#include "service/plugins/reply_memory.h"
#include "service/plugins/start_tags.h"
#include "support/context_state.h"
#include "support/cut_receive.h"
#include "support/messages.h"
#include "targets/memory_read.h"
#include "targets/read_cases.h"

#include "soapH.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavorm::test {
namespace {

struct Reading {
    std::string afterStart;  // after the Envelope's start tag
    std::string afterBody;   // after the Header (if any) and the Body's start tag
    size_t heldBefore = 0;   // what the context held before the Envelope's start
};

// Reads the Envelope's start tag of `bytes` as the reply reader does, then
// the Header and the Body's start.
Reading read(const std::string& bytes, size_t firstCut, size_t perReceive, bool direct, size_t limit = 0) {
    xml::useDirectStarts(direct);
    CutSource source{bytes, 0, firstCut, perReceive};
    CutReceiveContext c(source, limit);
    Reading r;
    if (c.ready) {
        r.heldBefore = memory::held(&c.soap);
        envelope::beginIn(&c.soap);
        r.afterStart = parsingState(&c.soap);
        if (c.soap.error == SOAP_OK && envelope::headerIn(&c.soap) == SOAP_OK)
            envelope::bodyBeginIn(&c.soap);
        r.afterBody = parsingState(&c.soap);
    } else {
        r.afterStart = "begin_recv " + std::to_string(c.soap.error);
    }
    xml::useDirectStarts(true);
    return r;
}

// Whether the start tag of `bytes`, received at once, is read straight from
// the receive buffer.
bool readDirectly(const std::string& bytes) {
    CutSource source{bytes};
    CutReceiveContext c(source, 0);
    return c.ready && starts::beginMessage(&c.soap) == SOAP_OK &&
           envelope::readStart(&c.soap) == envelope::DirectStart::Read;
}

struct StartForm {
    const char* name;
    std::string bytes;
    bool direct;  // received at once, the tag is read straight from the buffer
};

const std::string kBody = "<SOAP-ENV:Body><x/></SOAP-ENV:Body></SOAP-ENV:Envelope>";
const std::string kDeclarations = soap_text::declarations() + soap_text::declaration("VormCommonPrivate", kServiceUri);

std::string envelopeStart(const std::string& declarations, const std::string& close = ">") {
    return "<SOAP-ENV:Envelope" + declarations + close;
}

std::vector<StartForm> forms() {
    const std::string usual = envelopeStart(kDeclarations);
    const std::string longUri(300, 'u');
    return {
        {"Usual", soap_text::kXmlDeclaration + usual + kBody, true},
        {"WithoutDeclaration", usual + kBody, true},
        {"DeclarationWithoutBlank", "<?xml version=\"1.0\"?>" + usual + kBody, true},
        {"BlanksAround", " \r\n\t<?xml version='1.0' encoding='utf-8'?>\r\n  \n" + usual + kBody, true},
        {"LatinDeclaration", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n" + usual + kBody, true},
        {"LatinThenUtf8", "<?xml version=\"1.0\" encoding=\"latin1\"?> <?xml encoding=\"UTF-8\"?>\n" + usual + kBody,
         true},
        {"OtherInstructionFirst", "<?style a<b&c?>\n<?xml version=\"1.0\" encoding=\"ISO-8859-15\"?>" + usual + kBody,
         true},
        {"LongInstruction",
         "<?xml version=\"1.0\"                                                encoding=\"ISO-8859-1\"?>" + usual +
             kBody,
         true},
        {"SingleQuotesAndBlanks",
         "<SOAP-ENV:Envelope\n\txmlns:SOAP-ENV = '" + kSoap11Env + "'\r\n xmlns:x=\"a'b>c/d\"  >" + kBody, true},
        {"NoBlankBetweenAttributes",
         "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"" + kSoap11Env + "\"xmlns:a=\"urn:a\">" + kBody, true},
        {"DefaultNamespace",
         "<Envelope xmlns=\"" + kSoap11Env + "\" xmlns:SOAP-ENV=\"" + kSoap11Env + "\">" +
             "<Body><x/></Body></Envelope>",
         true},
        {"Soap12", envelopeStart(soap_text::declarations(kSoap12Env)) + kBody, true},
        {"OtherVersionUri", envelopeStart(soap_text::declarations("http://www.w3.org/2099/05/soap-envelope")) + kBody,
         true},
        {"UnknownUris", envelopeStart(" xmlns:SOAP-ENV=\"" + kSoap11Env + "\" xmlns:p=\"urn:p\" xmlns:q=\"\"") + kBody,
         true},
        {"EmptyElement", soap_text::kXmlDeclaration + envelopeStart(kDeclarations, "/>"), true},
        {"NoDeclarations", "<SOAP-ENV:Envelope><SOAP-ENV:Body/></SOAP-ENV:Envelope>", true},
        {"OtherNamespace", "<e:Envelope xmlns:e=\"urn:other\"><e:Body/></e:Envelope>", true},
        {"NotAnEnvelope", "<?xml version=\"1.0\"?>\n<module><value>12</value></module>", true},
        {"UriOf255",
         envelopeStart(" xmlns:SOAP-ENV=\"" + kSoap11Env + "\" xmlns:l=\"" + std::string(255, 'u') + "\"") + kBody,
         true},
        // Blanks and a byte order mark before the first "<": the message's start passes over them.
        {"ManyBlanksFirst", std::string(300, ' ') + usual + kBody, true},
        {"ByteOrderMark", "\xef\xbb\xbf" + usual + kBody, true},
        {"FormFeedFirst", "\f" + usual + kBody, true},
        {"BlanksAfterDeclaration", "<?xml version=\"1.0\"?>" + std::string(255, '\n') + "\r\r" + usual + kBody, true},
        // The runtime's own forms.
        {"UriOf256",
         envelopeStart(" xmlns:SOAP-ENV=\"" + kSoap11Env + "\" xmlns:l=\"" + std::string(256, 'u') + "\"") + kBody,
         false},
        {"LongUri", envelopeStart(" xmlns:l=\"" + longUri + "\"" + kDeclarations) + kBody, false},
        {"ManyBlanksAfterDeclaration", "<?xml version=\"1.0\"?>" + std::string(256, ' ') + usual + kBody, false},
        {"FormFeedAfterDeclaration", "<?xml version=\"1.0\"?>\f" + usual + kBody, false},
        {"Entity", envelopeStart(" xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope&#47;\"") + kBody, false},
        {"NamedEntity", envelopeStart(kDeclarations + " xmlns:a=\"urn:&amp;\"") + kBody, false},
        {"LessThanInValue", envelopeStart(kDeclarations + " xmlns:a=\"urn:<a\"") + kBody, false},
        {"NonAscii", envelopeStart(kDeclarations + " xmlns:a=\"urn:caf\xc3\xa9\"") + kBody, false},
        {"ControlInValue", envelopeStart(kDeclarations + " xmlns:a=\"urn:\x01\"") + kBody, false},
        {"Unquoted", envelopeStart(" xmlns:SOAP-ENV=" + kSoap11Env) + kBody, false},
        {"WithoutValue", "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"" + kSoap11Env + "\" flag>" + kBody, false},
        {"Duplicate", envelopeStart(kDeclarations + " xmlns:xsd=\"urn:x\"") + kBody, false},
        {"EncodingStyle",
         envelopeStart(kDeclarations + " SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"") + kBody,
         false},
        {"IdOnEnvelope", envelopeStart(kDeclarations + " id=\"_1\"") + kBody, true},
        {"EmptyPrefix", envelopeStart(kDeclarations + " xmlns:=\"urn:e\"") + kBody, false},
        {"XmlnsPrefix", envelopeStart(kDeclarations + " xmlns:xmlns=\"urn:e\"") + kBody, false},
        {"Comment", "<!-- a comment -->" + usual + kBody, false},
        {"CommentAfterDeclaration", soap_text::kXmlDeclaration + "<!---->" + usual + kBody, false},
        {"BlankAfterLessThan", "< SOAP-ENV:Envelope xmlns:SOAP-ENV=\"" + kSoap11Env + "\">" + kBody, false},
        {"InstructionWithQuestionMark", "<?xml a=\"?\" ?>" + usual + kBody, false},
        {"InstructionNotClosedAtOnce", "<?xml version=\"1.0\"? >" + usual + kBody, false},
        {"SlashThenBlank", envelopeStart(kDeclarations, "/ >"), false},
        {"TextBefore", "module busy" + usual + kBody, false},
        {"CData", "<![CDATA[x]]>" + usual + kBody, false},
        {"Empty", "", false},
        {"OnlyBlanks", "  \n", false},
        {"OnlyDeclaration", soap_text::kXmlDeclaration, false},
        {"TruncatedInValue", usual.substr(0, 60), false},
    };
}

class EnvelopeStartReading : public ::testing::TestWithParam<StartForm> {};

TEST_P(EnvelopeStartReading, LeavesTheRuntimesStateAtEveryReceiveBoundary) {
    const StartForm& form = GetParam();
    EXPECT_EQ(readDirectly(form.bytes), form.direct);
    const Reading whole = read(form.bytes, 0, 0, true);
    const Reading runtime = read(form.bytes, 0, 0, false);
    EXPECT_EQ(whole.afterStart, runtime.afterStart);
    EXPECT_EQ(whole.afterBody, runtime.afterBody);
    for (size_t cut = 1; cut <= form.bytes.size() + 1; ++cut) {
        for (size_t perReceive : {size_t{0}, size_t{1}}) {
            const Reading on = read(form.bytes, cut, perReceive, true);
            const Reading off = read(form.bytes, cut, perReceive, false);
            ASSERT_EQ(on.afterStart, off.afterStart) << "first receive " << cut << ", then " << perReceive;
            ASSERT_EQ(on.afterBody, off.afterBody) << "first receive " << cut << ", then " << perReceive;
        }
    }
}

// Every allocation of the start tag's reading fails in turn: the read fails
// where the runtime's fails, with the same state.
TEST_P(EnvelopeStartReading, FailsAsTheRuntimeUnderEveryMemoryLimit) {
    const StartForm& form = GetParam();
    const size_t before = read(form.bytes, 0, 0, false).heldBefore;
    for (size_t limit = before; limit < before + 6000; limit += 8) {
        const Reading on = read(form.bytes, 0, 0, true, limit);
        const Reading off = read(form.bytes, 0, 0, false, limit);
        ASSERT_EQ(on.afterStart, off.afterStart) << "limit " << limit;
        ASSERT_EQ(on.afterBody, off.afterBody) << "limit " << limit;
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, EnvelopeStartReading, ::testing::ValuesIn(forms()),
                         [](const ::testing::TestParamInfo<StartForm>& i) { return std::string(i.param.name); });

// Every reply of the shared table, as the module sends it and byte by byte:
// the same outcome with the direct reading on and off.
TEST(EnvelopeStartReadingTable, EveryReplyReadsAlike) {
    ReadCall call;
    call.key = "ab";
    call.fill = 0xAA;
    call.stackBytes = kReadStackBudget;
    for (const auto* table : {&replyCases(), &readerDecisionCases(), &refusalCases()}) {
        for (const ReplyCase& c : *table) {
            if (!c.script.answer || c.script.closeOnAccept || c.host)
                continue;
            call.valueSize = c.valueSize;
            for (size_t pieceSize : {c.script.pieceSize, size_t{1}}) {
                ModuleScript script = c.script;
                script.pieceSize = pieceSize;
                xml::useDirectStarts(true);
                const ReadOutcome on = readFromBytes(script, call);
                xml::useDirectStarts(false);
                const ReadOutcome off = readFromBytes(script, call);
                xml::useDirectStarts(true);
                EXPECT_EQ(on.rc, off.rc) << c.name << " in pieces of " << pieceSize;
                EXPECT_EQ(on.out, off.out) << c.name << " in pieces of " << pieceSize;
                EXPECT_EQ(on.err, off.err) << c.name << " in pieces of " << pieceSize;
                EXPECT_EQ(on.value, off.value) << c.name << " in pieces of " << pieceSize;
            }
        }
    }
}

}  // namespace
}  // namespace kavorm::test
