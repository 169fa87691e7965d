// Attributes and namespace declarations: the runtime keeps every attribute
// name of a message in one list and every declaration in scope in another,
// and walks them for each attribute it reads, so their cost grows faster
// than their number. A reply with more distinct attribute names than the
// limit (on one element or over many) fails with SOAP_OCCURS (44, the read
// returns 34) before that cost is paid.
#include "targets/memory_read.h"
#include "support/messages.h"
#include "targets/read_cases.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace kavorm::test {
namespace {

// ` a0="1" a1="1" ...`, or ` xmlns:p0="urn:p0" ...`, `n` of them.
std::string attributes(size_t n, const std::string& prefix, bool declarations, size_t first = 0) {
    std::string text;
    for (size_t i = first; i < first + n; ++i) {
        std::string name = prefix + std::to_string(i);
        text += declarations ? " xmlns:" + name + "=\"urn:" + name + "\"" : " " + name + "=\"1\"";
    }
    return text;
}

// `elements` unknown children, each with `perElement` attributes of names
// no other child uses.
std::string childrenWithOwnAttributes(size_t elements, size_t perElement) {
    std::string text;
    for (size_t e = 0; e < elements; ++e)
        text += "<extra" + attributes(perElement, "a", false, e * perElement) + "/>";
    return text;
}

// `n` unknown children in the reply record, each carrying the attribute
// `attribute` with a value of its own ("_0", "#_0", ...).
std::string childrenWith(size_t n, const std::string& attribute, const std::string& valuePrefix) {
    std::string text;
    for (size_t i = 0; i < n; ++i)
        text += "<extra " + attribute + "=\"" + valuePrefix + std::to_string(i) + "\"/>";
    return text;
}

// `n` integers with ids of their own ("_0", "_1", ...) in the reply record.
std::string identifiedIntegers(size_t n) {
    std::string text;
    for (size_t i = 0; i < n; ++i)
        text += "<extra id=\"_" + std::to_string(i) + "\" xsi:type=\"xsd:int\">1</extra>";
    return text;
}

const std::string kOk = status(0, 0) + byteArray({5});

// A reply whose value is reached through a chain of `n` independent
// elements, each a target that refers to the next one ("#_0" -> "_0" ->
// "#_1" -> ...), the last the byte array.
std::string valueAtTheEndOfAChain(size_t n) {
    std::string chain;
    for (size_t i = 0; i < n; ++i)
        chain += "<link id=\"_" + std::to_string(i) + "\" href=\"#_" + std::to_string(i + 1) + "\"/>";
    chain += "<value id=\"_" + std::to_string(n) +
             "\" xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:unsignedByte[1]\"><item>5</item></value>";
    return bodyAround(replyElement(status(0, 0) + "<sArray href=\"#_0\"/>") + chain);
}

// `n` unknown children that all refer to one integer.
std::string referencesToOneTarget(size_t n) {
    std::string text;
    for (size_t i = 0; i < n; ++i)
        text += "<extra href=\"#_t\"/>";
    return text + "<extra id=\"_t\" xsi:type=\"xsd:int\">1</extra>";
}

// `body` as a chunked HTTP body whose chunks end at the offsets `cuts`
// (ascending) and at its end.
std::string chunkedAt(const std::string& body, const std::vector<size_t>& cuts) {
    std::string out;
    size_t from = 0;
    auto chunk = [&](size_t to) {
        if (to <= from)
            return;
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", to - from);
        out += size + body.substr(from, to - from) + "\r\n";
        from = to;
    };
    for (size_t cut : cuts)
        chunk(cut);
    chunk(body.size());
    return http("HTTP/1.1 200 OK", "Transfer-Encoding: chunked\r\n", out + "0\r\n\r\n", false);
}

// A reply whose children carry one attribute each, `names[i]` on the i-th,
// chunked so that a chunk ends `splits[i]` characters into that name.
std::string namesSplitByChunks(const std::vector<std::string>& names, const std::vector<size_t>& splits) {
    std::string children;
    std::vector<size_t> cuts;
    const size_t start = bodyAround(replyElement(kOk + "<!--")).find("<!--");  // where the children begin
    for (size_t i = 0; i < names.size(); ++i) {
        children += "<extra ";
        cuts.push_back(start + children.size() + splits[i]);
        children += names[i] + "=\"1\"/>";
    }
    return chunkedAt(bodyAround(replyElement(kOk + children)), cuts);
}

struct MarkupCase {
    std::string name;
    std::string (*reply)();
    int rc;
    std::vector<int> value;
};

void PrintTo(const MarkupCase& c, std::ostream* os) { *os << c.name; }

const std::vector<MarkupCase>& markupCases() {
    // clang-format off
    static const std::vector<MarkupCase> cases = {
        {"HundredThousandAttributes", [] { return bodyAround(replyElement(kOk, attributes(100000, "a", false))); },
         34, {}},
        {"HundredThousandDeclarations", [] { return bodyAround(replyElement(kOk, attributes(100000, "p", true))); },
         34, {}},
        {"TooManyAttributes", [] { return bodyAround(replyElement(kOk, attributes(300, "a", false))); }, 34, {}},
        {"TooManyDeclarations", [] { return bodyAround(replyElement(kOk, attributes(300, "p", true))); }, 34, {}},
        {"ManyAttributes", [] { return bodyAround(replyElement(kOk, attributes(200, "a", false))); }, 0, {5}},
        {"ManyDeclarations", [] { return bodyAround(replyElement(kOk, attributes(200, "p", true))); }, 0, {5}},
        // The runtime keeps 2047 bytes of an attribute's name: names that
        // differ only after their first 1023 bytes are names of their own.
        {"TooManyNamesDistinctPast1023Bytes",
         [] { return bodyAround(replyElement(kOk, attributes(300, std::string(1023, 'a'), false))); }, 34, {}},
        {"ManyNamesDistinctPast1023Bytes",
         [] { return bodyAround(replyElement(kOk, attributes(200, std::string(1023, 'a'), false))); }, 0, {5}},
        // Few on each element, too many names in all.
        {"DistinctNamesAcrossElements",
         [] { return bodyAround(replyElement(kOk + childrenWithOwnAttributes(1000, 100))); }, 34, {}},
        {"SameNamesOnManyElements",
         [] {
             std::string children;
             for (int e = 0; e < 2000; ++e)
                 children += "<extra" + attributes(50, "a", false) + "/>";
             return bodyAround(replyElement(kOk + children));
         },
         0, {5}},
        // The same declarations on nested elements are the same names.
        {"SameDeclarationsNestedDeep",
         [] {
             std::string open, close;
             for (int level = 0; level < 200; ++level) {
                 open += "<extra" + attributes(100, "p", true) + ">";
                 close += "</extra>";
             }
             return bodyAround(replyElement(kOk + open + close));
         },
         0, {5}},
        // Multi-reference attributes: every id and every reference counts,
        // whatever its prefix.
        {"TooManyIds", [] { return bodyAround(replyElement(kOk + identifiedIntegers(10001))); }, 34, {}},
        {"TooManyHrefs", [] { return bodyAround(replyElement(kOk + childrenWith(10001, "href", "#_"))); }, 34, {}},
        {"TooManyPrefixedRefs",
         [] { return bodyAround(replyElement(kOk + childrenWith(10001, "SOAP-ENC:ref", "_"))); }, 34, {}},
        {"IdsUpToTheLimit", [] { return bodyAround(replyElement(kOk + identifiedIntegers(10000))); }, 0, {5}},
        // References are resolved at the message's end in time that grows
        // faster than quadratic in the length of a chain of them.
        {"LongReferenceChain", [] { return valueAtTheEndOfAChain(4900); }, 34, {}},
        {"TooManyReferences", [] { return bodyAround(replyElement(kOk + referencesToOneTarget(257))); }, 34, {}},
        {"ReferencesUpToTheLimit", [] { return bodyAround(replyElement(kOk + referencesToOneTarget(256))); }, 0, {5}},
        {"ReferenceChainUpToTheLimit", [] { return valueAtTheEndOfAChain(255); }, 0, {5}},
        // What only looks like attributes is none.
        {"AttributesInCommentsTextAndValues",
         [] {
             const std::string markup = "<x" + attributes(300, "c", false) + ">";
             return bodyAround(replyElement(kOk + "<!--" + markup + "--><extra>&lt;" + attributes(300, "t", false) +
                                            "</extra><![CDATA[" + markup + "]]><?pi " + markup + "?>",
                                            " note='&lt;x" + attributes(300, "v", false) + "&gt;'"));
         },
         0, {5}},
        // Chunk boundaries are no part of the markup: one long name split at
        // each of its positions is one name...
        {"OneNameSplitAtEveryPosition",
         [] {
             const std::string name = "n" + std::string(199, 'a');
             std::vector<size_t> splits;
             for (size_t at = 1; at < name.size(); ++at)
                 splits.push_back(at);
             return namesSplitByChunks(std::vector<std::string>(splits.size(), name), splits);
         },
         0, {5}},
        // ... and 324 names made of 18 heads and 18 tails, each split
        // between its head and tail, are 324 names.
        {"DistinctNamesSplitBetweenSharedParts",
         [] {
             std::vector<std::string> names;
             for (int head = 0; head < 18; ++head)
                 for (int tail = 0; tail < 18; ++tail)
                     names.push_back("h" + std::to_string(100 + head) + "t" + std::to_string(100 + tail));
             return namesSplitByChunks(names, std::vector<size_t>(names.size(), 4));
         },
         34, {}},
        // Nor is the HTTP header, which the runtime does not read as XML.
        {"MarkupInTheHttpHeader",
         [] {
             return http("HTTP/1.1 200 OK", "X-Note: <x" + attributes(300, "a", false) + ">\r\n",
                         bodyAround(replyElement(kOk)));
         },
         0, {5}},
        // A "<" inside a value is no XML; the runtime's readers that skip
        // content would take it as a tag.
        {"LessThanInValue", [] { return bodyAround(replyElement(kOk, " note='<x c=\"1\">'")); }, 34, {}},
    };
    // clang-format on
    return cases;
}

using Param = std::tuple<size_t, MarkupCase>;

class MarkupLimit : public ::testing::TestWithParam<Param> {};

TEST_P(MarkupLimit, EndsWithADefinedCode) {
    const auto& [pieceSize, c] = GetParam();
    ModuleScript script;
    script.reply = c.reply();
    script.pieceSize = pieceSize;
    ReadCall call;
    call.key = "k";
    call.valueSize = 1;
    call.fill = 0xAA;
    ReadOutcome outcome = readFromBytes(script, call);
    EXPECT_EQ(outcome.rc, c.rc);
    EXPECT_EQ(outcome.out, c.rc ? callError(44) : "");
    std::vector<unsigned char> expected(1, 0xAA);
    if (!c.value.empty())
        expected[0] = static_cast<unsigned char>(c.value[0]);
    EXPECT_EQ(outcome.value, expected);
}

// Whole, and in pieces of 3 bytes: names and markup cut between receives.
INSTANTIATE_TEST_SUITE_P(Replies, MarkupLimit,
                         ::testing::Combine(::testing::Values(size_t{0}, size_t{3}),
                                            ::testing::ValuesIn(markupCases())),
                         [](const ::testing::TestParamInfo<Param>& p) {
                             return std::get<1>(p.param).name + (std::get<0>(p.param) ? "_InPieces" : "");
                         });

}  // namespace
}  // namespace kavorm::test
