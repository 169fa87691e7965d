// The stack a read needs: the deepest reply of each kind, read on a thread of
// kReadStackBudget bytes of stack, by the library in process and by the DLL
// under Wine, each from the fake module. An overflow meets the stack's guard and ends the
// reading process: the test fails with it. The bytes each read used are
// recorded with the test's result ("stack_used").
#include "support/messages.h"
#include "targets/read_cases.h"
#include "targets/read_target.h"

#include <gtest/gtest.h>

#include <string>

namespace kavorm::test {
namespace {

std::string repeat(const std::string& text, int n) {
    std::string out;
    out.reserve(text.size() * static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        out += text;
    return out;
}

std::string soap12Body(const std::string& content) {
    return envelopeAround("<SOAP-ENV:Body>" + content + "</SOAP-ENV:Body>", "", kSoap12Env);
}

// A SOAP 1.2 fault whose Code holds `depth` Subcodes, each inside the last.
std::string deepSubcodes(int depth) {
    return soap12Body("<SOAP-ENV:Fault><SOAP-ENV:Code><SOAP-ENV:Value>SOAP-ENV:Receiver</SOAP-ENV:Value>" +
                      repeat("<SOAP-ENV:Subcode><SOAP-ENV:Value>SOAP-ENV:Busy</SOAP-ENV:Value>", depth) +
                      repeat("</SOAP-ENV:Subcode>", depth) + "</SOAP-ENV:Code></SOAP-ENV:Fault>");
}

// `depth` elements, each inside the last, around `inner`.
std::string nested(const std::string& start, const std::string& end, int depth, const std::string& inner = "1") {
    return repeat(start, depth) + inner + repeat(end, depth);
}

// `depth` records with an id, each an unknown child of the last, which the
// skipping rule reads through the dispatch.
std::string nestedTargets(int depth) {
    std::string out;
    for (int i = 1; i <= depth; ++i)
        out += "<x id=\"_" + std::to_string(i) + "\" xsi:type=\"VormCommonPrivate:Response\">";
    return out + repeat("</x>", depth);
}

const std::string kReply = replyElement(status(0, 0) + byteArray({7}));

struct DeepCase {
    std::string name;
    std::string reply;
    int rc;
    std::string out;
};

void PrintTo(const DeepCase& c, std::ostream* os) { *os << c.name; }

// The envelope, Body, Fault and Code take four levels of the 10,000 the
// reader nests; each Subcode's Value one more.
const std::vector<DeepCase>& deepCases() {
    static const std::vector<DeepCase> cases = {
        {"Subcodes", deepSubcodes(9990), -8, callError(2)},
        {"SubcodesPastTheNestingLimit", deepSubcodes(10000), -7, callError(3)},
        {"CodeTargetWithSubcodes",
         bodyAround("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><SOAP-ENV:Code href=\"#_1\"/>"
                    "</SOAP-ENV:Fault><c id=\"_1\"><SOAP-ENV:Value>SOAP-ENV:Receiver</SOAP-ENV:Value>" +
                    repeat("<SOAP-ENV:Subcode><SOAP-ENV:Value>m:x</SOAP-ENV:Value>", 9980) +
                    repeat("</SOAP-ENV:Subcode>", 9980) + "</c>"),
         -8, callError(2)},
        {"UnknownChildren", bodyAround(replyElement(status(0, 0) + nested("<x>", "</x>", 100000) + byteArray({7}))), 0,
         ""},
        {"HeaderEntry",
         envelopeAround("<SOAP-ENV:Header><h:T xmlns:h=\"urn:h\">" + nested("<h:T>", "</h:T>", 100000) +
                        "</h:T></SOAP-ENV:Header><SOAP-ENV:Body>" + kReply + "</SOAP-ENV:Body>"),
         0, ""},
        {"FaultDetail",
         bodyAround("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><detail>" + nested("<d>", "</d>", 9990) +
                    "</detail></SOAP-ENV:Fault>"),
         -8, callError(2)},
        {"TargetsInUnknownContent", bodyAround(replyElement(status(0, 0) + nestedTargets(32) + byteArray({7}))), 0, ""},
        {"TargetsPastTheirNesting", bodyAround(replyElement(status(0, 0) + nestedTargets(33) + byteArray({7}))), 40,
         callError(50)},
        {"TargetsNestedDeep", bodyAround(replyElement(status(0, 0) + nestedTargets(9990) + byteArray({7}))), 40,
         callError(50)},
        {"HeaderTargets",
         envelopeAround("<SOAP-ENV:Header>" + nestedTargets(9990) + "</SOAP-ENV:Header><SOAP-ENV:Body>" + kReply +
                        "</SOAP-ENV:Body>"),
         40, callError(50)},
        {"DetailTargets",
         bodyAround("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><detail><VormCommonPrivate:Response>" +
                    nestedTargets(9990) + "</VormCommonPrivate:Response></detail></SOAP-ENV:Fault>"),
         -7, callError(3)},
    };
    return cases;
}

using Param = std::tuple<std::string, DeepCase>;

class StackBudget : public ::testing::TestWithParam<Param> {};

TEST_P(StackBudget, DeepestRepliesReadWithinIt) {
    const auto& [targetName, c] = GetParam();
    ModuleScript script;
    script.reply = c.reply;
    script.holdOpen = true;
    ReadCall call;
    call.key = "ab";
    call.valueSize = 4;
    call.stackBytes = kReadStackBudget;
    ReadTarget* target = readTarget(targetName);
    if (!target)
        GTEST_SKIP() << targetName << " target not configured for this run";
    FakeModule module(script);
    call.host = module.host();
    const ReadOutcome outcome = target->read(call);
    EXPECT_EQ(outcome.rc, c.rc);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, "");
    RecordProperty("stack_used", std::to_string(outcome.stackUsed));
    std::printf("%s %s: %zu bytes of a %zu-byte stack\n", targetName.c_str(), c.name.c_str(), outcome.stackUsed,
                kReadStackBudget);
}

std::string caseName(const ::testing::TestParamInfo<Param>& info) {
    return std::get<0>(info.param) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Deep, StackBudget,
                         ::testing::Combine(::testing::Values("InProcess", "Wine"), ::testing::ValuesIn(deepCases())),
                         caseName);

}  // namespace
}  // namespace kavorm::test
