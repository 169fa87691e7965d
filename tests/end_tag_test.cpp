// The end-tag reader (xml::endElement) against the runtime's own
// (soap_element_end_in): for every text below, reached in each way a reader
// comes to an end tag and received whole or in small pieces, both leave the
// same code, error, tag, level, put-back character and rest of the input.
#include "service/encoding/xml_reading.h"
#include "service/runtime/byte_source.h"
#include "soapH.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavorm::test {
namespace {

// How the reader arrives at the end tag.
enum class Before {
    Nothing,  // the input is at the blanks before it
    Text,     // readText took the content and stopped at "</"
    Peek,     // a reader looked for a child element and found none
};

struct Outcome {
    int rc;
    int error;
    std::string tag;
    unsigned level;
    soap_wchar ahead;
    short peeked;
    std::vector<soap_wchar> rest;  // what soap_get() gives after it, up to the end
};

Outcome endTag(const std::string& input, Before before, size_t perReceive, bool ours, soap_mode mode, const char* tag) {
    struct soap soap;
    soap_set_imode(&soap, mode);
    receive::ByteSource in{input.data(), input.size(), perReceive};
    soap.user = &in;
    soap.frecv = [](struct soap* s, char* buffer, size_t n) {
        return static_cast<receive::ByteSource*>(s->user)->take(buffer, n);
    };
    soap_begin(&soap);
    Outcome out{};
    if (soap_begin_recv(&soap)) {
        out.rc = -100;
    } else {
        soap.version = 1;
        soap.level = 2;
        soap.body = 1;
        if (before == Before::Text) {
            xml::ValueText text;
            xml::readText(&soap, text);
        } else if (before == Before::Peek) {
            soap_peek_element(&soap);
        }
        out.rc = ours ? xml::endElement(&soap, tag) : soap_element_end_in(&soap, tag);
        out.error = soap.error;
        out.tag = soap.tag;
        out.level = soap.level;
        out.ahead = soap.ahead;
        out.peeked = soap.peeked;
        for (soap_wchar c = soap_get(&soap); static_cast<int>(c) != EOF; c = soap_get(&soap))
            out.rest.push_back(c);
    }
    soap_destroy(&soap);
    soap_end(&soap);
    soap_done(&soap);
    return out;
}

struct Case {
    const char* name;
    std::string input;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const std::vector<Case>& cases() {
    static const std::vector<Case> table = {
        {"Plain", "</x>"},
        {"Prefixed", "</p:x>rest"},
        {"BlanksBefore", " \t\r\n</x><y/>"},
        {"NulIsBlank", std::string("\0\0</x>", 6)},
        {"BlanksAfterLess", "<  \n/x>"},
        {"BlanksAfterName", "</x \t\n>after"},
        {"NulAfterName", std::string("</x\0>", 5)},
        {"EmptyName", "</>"},
        {"BlankBeforeName", "</ x>"},
        {"HighBytesInName", "</\xC3\xA9t\xFF>"},
        {"LessInName", "</x<y>"},
        {"ReferenceInName", "</x&amp;>"},
        {"QuoteInName", "</x\"y\">"},
        {"ApostropheAfterName", "</x'>"},
        {"GreaterOnly", ">"},
        {"SlashOnly", "/x>"},
        {"TextBefore", "text</x>"},
        {"ElementBefore", "<y>1</y></x>"},
        {"EmptyElementBefore", "<y/></x>"},
        {"CommentBefore", "<!-- c --></x>"},
        {"InstructionBefore", "<?pi x?></x>"},
        {"CdataBefore", "<![CDATA[a]]></x>"},
        {"CdataInName", "</x<![CDATA[y]]>>"},
        {"EndsInName", "</x"},
        {"EndsAfterName", "</x  "},
        {"EndsAfterLess", "<"},
        {"Empty", ""},
        {"KeptNameLength", "</" + std::string(1023, 'n') + ">"},
        {"NameOneTooLong", "</" + std::string(1024, 'n') + ">"},
        {"LongName", "</" + std::string(3000, 'n') + "> "},
        {"TwoEndTags", "</x></y>"},
    };
    return table;
}

class EndTag : public ::testing::TestWithParam<Case> {};

TEST_P(EndTag, ReadsAsTheRuntimeReadsIt) {
    const Case& c = GetParam();
    for (Before before : {Before::Nothing, Before::Text, Before::Peek}) {
        // After a text's reader the end tag's "</" comes after some content.
        const std::string input = before == Before::Text ? "42" + c.input : c.input;
        for (size_t perReceive : {size_t{0}, size_t{1}, size_t{2}, size_t{3}, size_t{5}}) {
            for (soap_mode mode : {soap_mode{0}, soap_mode{SOAP_XML_STRICT}}) {
                for (const char* tag : {static_cast<const char*>(nullptr), "x", "-x"}) {
                    const Outcome runtime = endTag(input, before, perReceive, false, mode, tag);
                    const Outcome ours = endTag(input, before, perReceive, true, mode, tag);
                    const std::string where = std::string("before ") + std::to_string(static_cast<int>(before)) +
                                              ", receives of " + std::to_string(perReceive) + ", mode " +
                                              std::to_string(mode) + ", tag " + (tag ? tag : "none");
                    EXPECT_EQ(ours.rc, runtime.rc) << where;
                    EXPECT_EQ(ours.error, runtime.error) << where;
                    EXPECT_EQ(ours.tag, runtime.tag) << where;
                    EXPECT_EQ(ours.level, runtime.level) << where;
                    EXPECT_EQ(ours.ahead, runtime.ahead) << where;
                    EXPECT_EQ(ours.peeked, runtime.peeked) << where;
                    EXPECT_EQ(ours.rest, runtime.rest) << where;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, EndTag, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& p) { return p.param.name; });

}  // namespace
}  // namespace kavorm::test
