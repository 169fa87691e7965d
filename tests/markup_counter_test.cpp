// The attribute-name counter against the runtime it protects: the same reply
// bytes read by the library (which puts every distinct attribute name it
// reads into one list, soap->attributes) and fed to a counter of their own.
// Whatever a reply hides its names behind (comments and processing
// instructions ended where the runtime ends them, declarations, CDATA,
// entities that swallow a quote, values without quotes, a fault detail read
// as literal XML), the counter must count at least the names the runtime
// read, or refuse the reply; and markup an XML writer produces must not be
// refused.
#include "service/exchange/reply_reader.h"
#include "service/limits.h"
#include "service/scanners/attribute_names.h"
#include "support/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace kavorm::test {
namespace {

constexpr size_t kHidden = 40;

// ` n0 n1 ...`: names without values, or ` n0="" ...` with them.
std::string names(bool withValues) {
    std::string text;
    for (size_t i = 0; i < kHidden; ++i)
        text += " n" + std::to_string(i) + (withValues ? "=\"\"" : "");
    return text;
}

// An unknown child of the reply record carrying the names: the record
// reader looks at its start tag (and reads its attributes), then skips it.
const std::string kNamed = "<extra" + names(true) + "/>";

const std::string kOk = status(0, 0) + byteArray({5});

std::string inReply(const std::string& children) { return bodyAround(replyElement(kOk + children)); }

std::string inFault(const std::string& detail, const std::string& after) {
    return bodyAround(soap_text::element("SOAP-ENV:Fault", soap_text::element("faultcode", "SOAP-ENV:Server") +
                                                               soap_text::element("faultstring", "f") + "<detail>" +
                                                               detail + "</detail>" + after));
}

// The reply declared as ISO-8859-1 text, which the runtime reads byte for
// byte: no UTF-8 sequence to take bytes with it.
std::string latin(const std::string& reply) {
    std::string r = reply;
    const size_t at = r.find("encoding=\"UTF-8\"");
    return r.replace(at, 16, "encoding=\"ISO-8859-1\"");
}

struct Variant {
    std::string name;
    std::string reply;
    bool wellFormed;  // written so by an XML writer: must not be refused
};

void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }

const std::vector<Variant>& variants() {
    // clang-format off
    static const std::vector<Variant> table = {
        {"Plain", inReply(kNamed), true},
        {"AfterComment", inReply("<!-- a comment -->" + kNamed), true},
        {"AfterProcessingInstruction", inReply("<?pi some text?>" + kNamed), true},
        {"AfterCdata", inReply("<![CDATA[ <x a='1'> ]]>" + kNamed), true},
        {"NamesInsideCommentCdataAndInstruction",
         inReply("<!--" + kNamed + "--><![CDATA[" + kNamed + "]]><?pi " + kNamed + "?>"), true},
        {"AfterEntities", inReply("<extra>&lt;&amp;&#65;&#x42;&quot;</extra>" + kNamed), true},
        {"QuotesOfTheOtherKind", inReply("<extra a='\"' b=\"'\"/>" + kNamed), true},
        // The runtime ends a comment at its first "--" and then skips to the
        // next ">" (counting "<" and ">" in between).
        {"CommentEndedAtDoubleDash", inReply("<!--x-- y>" + kNamed + "<!-- -->"), false},
        {"CommentTailWithNesting", inReply("<!-- -- <a> >" + kNamed + "<!-- -->"), false},
        // A processing instruction ends at its first "?" and the next ">".
        {"InstructionEndedAtQuestionMark", inReply("<?a?b>" + kNamed + "<?x?>"), false},
        {"InstructionTailWithNesting", inReply("<?a? <b> >" + kNamed + "<?x?>"), false},
        // "<!" declarations skip to their matching ">".
        {"DeclarationWithInternalSubset", inReply("<!DOCTYPE x [<!ENTITY e 'v'>]>" + kNamed), false},
        {"DeclarationThenNames", inReply("<!x>" + kNamed), false},
        {"CdataOpenedAtNextBracket", inReply("<![a]]>[]]>" + kNamed), false},
        // An entity reference takes up to seven characters, ";" or not: here
        // the closing quote of v and six blanks, so that v's value ends only
        // at the quote after "w=" and the names after it are attributes.
        {"EntitySwallowsTheQuote", inReply("<extra v=\"&\"      w=\"" + names(false) + " \"/>"), false},
        // A value without quotes ends at ">", and the runtime reads on as
        // attributes up to the next raw ">".
        {"UnquotedValueEndedByGreaterThan", inReply("<extra v=x>" + names(false) + "></extra>"), false},
        // A numeric character reference of a negative number is one of the
        // runtime's own markup tokens ("<" here).
        {"ReferenceAsTagStart", inReply("&#-2;extra" + names(true) + "/>"), false},
        // A name read without markup ("<" in a name, or after "/").
        {"LessThanInsideName", inReply("<extra a<!--=\"1\"/>" + kNamed + "<!-- -->"), false},
        // A fault detail is read as literal XML, whose comments end at "-->":
        // the runtime then reads the fault's other children.
        {"AfterLiteralDetail", inFault("text<!-- -- < -->", kNamed), false},
        {"AfterWellFormedDetail", inFault("<x>text<!-- c --></x>", kNamed), true},
        // UTF-8 decoding takes the bytes after a lead byte as they come.
        {"LeadByteBeforeLessThan",
         bodyAround(soap_text::element("SOAP-ENV:Fault",
                                       soap_text::element("faultcode", "SOAP-ENV:Server") +
                                           "<faultstring>\xE0\x80<x v=\"</faultstring><extra" + names(false) + "/>\"/>")),
         false},
        {"Utf8Text", inReply("<extra>caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80</extra>" + kNamed), true},
        {"LatinText", latin(inReply("<extra>\xE8\xAE x \xE0\x80<y/></extra>" + kNamed)), true},
        // Only the declaration before the first tag makes the text Latin.
        {"LatinDeclarationLater",
         inReply("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><extra>\xE0\x80<x v=\"</extra>" + kNamed +
                 "\"/>"),
         false},
        // CDATA as writers put it. A literal read begun at the first
        // character of CDATA hands back at the next "</" with the runtime
        // still in CDATA mode: the end tag's name runs raw up to "]]>" and
        // on through the tokenizer, where the "</" or "<" that follows it in
        // such markup is a syntax error.
        {"CdataInSiblings", inReply("<a><![CDATA[x]]></a><b><![CDATA[y]]></b>" + kNamed), true},
        {"CdataInSiblingsWithBlanksAndAttributes",
         inReply("<a><![CDATA[x]]></a>\n  <b m=\"1\"><![CDATA[y]]></b>\n" + kNamed), true},
        {"CdataInNestedSiblings", inReply("<a><b><![CDATA[x]]></b><c><![CDATA[y]]></c></a>" + kNamed), true},
        {"CdataInFiveSiblings",
         inReply("<a><![CDATA[1]]></a><a><![CDATA[2]]></a><a><![CDATA[3]]></a><a><![CDATA[4]]></a><a><![CDATA[5]]></a>" +
                 kNamed),
         true},
        {"CdataHoldingBrackets",
         inReply("<a><![CDATA[]x]y]]z]]]]></a><b><![CDATA[]]></b><c><![CDATA[ x ]]></c>" + kNamed), true},
        {"CdataHoldingTags", inReply("<a><![CDATA[</a><b n='1'/>]]></a><b><![CDATA[<c>]]></b>" + kNamed), true},
        {"CommentsAfterCdata",
         inReply("<a><![CDATA[x]]><!-- c --></a><!-- d --><b><![CDATA[y]]>tail</b>" + kNamed), true},
        {"CdataSplitAndReferencesAfterCdata",
         inReply("<a><![CDATA[x]]></a><b><![CDATA[a]]]]><![CDATA[>b]]>&amp;&#62;<?pi x?></b>" + kNamed), true},
        {"CdataInDetailElements", inFault("<x><![CDATA[a]]></x><y><![CDATA[</y>]]></y>", kNamed), true},
        {"CdataInNestedDetailElements", inFault("<x><y><![CDATA[a]]b]></y><z><![CDATA[b]]><!-- c --></z></x>", kNamed),
         true},
        {"CdataAsDetail", inFault(" <![CDATA[x]]> ", kNamed), true},
        // The end tag read in CDATA mode ended by the tokenizer's ">": the
        // runtime reads on from there, in a comment or an instruction for
        // the element reader, or after a comment the tokenizer skips.
        {"CdataEndTagEndedInsideComment", inFault("<![CDATA[x]]>", "<!--]]>>" + kNamed + "<!-- -->"), false},
        {"CdataEndTagEndedInsideInstruction", inFault("<![CDATA[x]]>", "<?]]>>" + kNamed + "<?x?>"), false},
        {"CdataEndTagAfterComment", inFault("<![CDATA[x]]>", "]]><!-- c -->>" + kNamed), false},
        {"CdataEndTagAfterReference", inFault("<![CDATA[x]]>", "]]>&#-4;" + kNamed), false},
        // ... or where the element reader reads text as well.
        {"CdataEndTagEndedInText", inFault("<![CDATA[x]]>", "]]>x>" + kNamed), false},
        {"CdataEndTagEndedAfterBlanks", inFault("<![CDATA[x]]>", " ]]> >" + kNamed), false},
        // Well-formed, and refused all the same: right after that end tag a
        // comment or instruction beginning with "]]>" and ">" (blanks and
        // the target aside), inside which the runtime's end tag would end.
        {"CdataEndTagThenCommentHoldingCdataEnd", inReply("<a><![CDATA[x]]></a><!--]]>>-->" + kNamed), false},
        {"CdataEndTagThenInstructionHoldingCdataEnd", inReply("<a><![CDATA[x]]></a><?pi ]]> >?>" + kNamed), false},
    };
    // clang-format on
    return table;
}

struct RuntimeRead {
    int rc;
    size_t names;  // distinct attribute names in the runtime's list after the read
};

// The library's read of the bytes, in pieces of `piece` bytes (0: at once).
RuntimeRead readByRuntime(const std::string& reply, size_t piece) {
    struct soap soap;
    soap_init(&soap);
    VormCommonPrivate__ByteArrayResponse response;
    RuntimeRead read{kavorm::exchange::readReplyFromBytes(&soap, reply.data(), reply.size(), &response, piece), 0};
    for (const struct soap_attribute* a = soap.attributes; a; a = a->next)
        ++read.names;
    soap_destroy(&soap);
    soap_end(&soap);
    soap_done(&soap);
    return read;
}

// The counter's names for the bytes given in pieces, or nothing when it
// refuses them; names compared by `hashBits` of their hash.
std::optional<size_t> counted(const std::string& bytes, const std::vector<size_t>& cuts, unsigned hashBits = 64) {
    markup::AttributeNames counter;
    counter.keepHashBits(hashBits);
    size_t from = 0;
    for (size_t cut : cuts) {
        if (!counter.take(bytes.data() + from, cut - from))
            return std::nullopt;
        from = cut;
    }
    if (!counter.take(bytes.data() + from, bytes.size() - from))
        return std::nullopt;
    return counter.count();
}

std::vector<size_t> pieces(size_t size, size_t piece) {
    std::vector<size_t> cuts;
    for (size_t at = piece; piece && at < size; at += piece)
        cuts.push_back(at);
    return cuts;
}

using Param = std::tuple<size_t, Variant>;

class CounterAgainstRuntime : public ::testing::TestWithParam<Param> {};

TEST_P(CounterAgainstRuntime, NeverCountsFewerNamesThanTheRuntimeReads) {
    const auto& [piece, v] = GetParam();
    const RuntimeRead runtime = readByRuntime(v.reply, piece);
    const std::optional<size_t> counter = counted(v.reply, pieces(v.reply.size(), piece));
    if (counter)
        EXPECT_GE(*counter, runtime.names) << "the runtime read names the counter did not see";
    else
        EXPECT_EQ(runtime.rc, SOAP_OCCURS) << "the library's own counter refused the reply too";
    if (v.wellFormed) {
        EXPECT_TRUE(counter.has_value()) << "well-formed markup refused";
        EXPECT_NE(runtime.rc, SOAP_OCCURS);
    }
}

// The well-formed forms the count refuses, named in attribute_names.h.
TEST(CounterRefusals, CdataEndMarkAfterTheEndTagThatFollowsCdata) {
    for (const char* name : {"CdataEndTagThenCommentHoldingCdataEnd", "CdataEndTagThenInstructionHoldingCdataEnd"}) {
        const auto v =
            std::find_if(variants().begin(), variants().end(), [&](const Variant& x) { return x.name == name; });
        ASSERT_NE(v, variants().end());
        EXPECT_EQ(counted(v->reply, {}), std::nullopt) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Variants, CounterAgainstRuntime,
                         ::testing::Combine(::testing::Values(size_t{0}, size_t{1}, size_t{7}),
                                            ::testing::ValuesIn(variants())),
                         [](const ::testing::TestParamInfo<Param>& p) {
                             const size_t piece = std::get<0>(p.param);
                             return std::get<1>(p.param).name + (piece ? "_InPiecesOf" + std::to_string(piece) : "");
                         });

// The counter reads the same names however the bytes are cut: every variant
// cut once at every offset, and in pieces of 1 to 5 bytes.
TEST(CounterSplits, EveryCutCountsAsTheWhole) {
    for (const Variant& v : variants()) {
        const std::optional<size_t> whole = counted(v.reply, {});
        for (size_t at = 1; at < v.reply.size(); ++at)
            ASSERT_EQ(counted(v.reply, {at}), whole) << v.name << " cut at " << at;
        for (size_t piece = 1; piece <= 5; ++piece)
            ASSERT_EQ(counted(v.reply, pieces(v.reply.size(), piece)), whole) << v.name << " in pieces of " << piece;
    }
}

// A counter that starts over counts the next message as a fresh one does,
// whatever state the last one left it in: each variant after every other,
// the other cut off at its middle (inside a tag, a value, a comment, ...) and
// whole.
TEST(CounterReset, StartsOverAsAFreshCounter) {
    const std::vector<Variant>& all = variants();
    for (const Variant& before : all) {
        for (size_t end : {before.reply.size() / 2, before.reply.size()}) {
            markup::AttributeNames counter;
            for (const Variant& v : all) {
                counter.take(before.reply.data(), end);
                counter.reset();
                const std::optional<size_t> fresh = counted(v.reply, {});
                const bool taken = counter.take(v.reply.data(), v.reply.size());
                ASSERT_EQ(taken ? std::optional<size_t>(counter.count()) : std::nullopt, fresh)
                    << v.name << " after " << before.name << " up to " << end;
            }
        }
    }
}

// Distinct names whose hashes are equal must still count as distinct: the
// counter compares the names themselves. With the hash cut to a few bits
// (or none) every name below collides with others; each set is read whole and
// cut at every offset, and must count what the runtime reads and what the
// full hash counts, or be refused where the runtime refuses it too.
struct NameSet {
    std::string name;
    std::vector<std::string> names;
};

void PrintTo(const NameSet& s, std::ostream* os) { *os << s.name; }

std::vector<std::string> numbered(const std::string& prefix, size_t n, const std::string& suffix = "") {
    std::vector<std::string> out;
    for (size_t i = 0; i < n; ++i)
        out.push_back(prefix + std::to_string(i) + suffix);
    return out;
}

const std::vector<NameSet>& nameSets() {
    const std::string longName(2100, 'a');
    // clang-format off
    static const std::vector<NameSet> table = {
        {"LastByteDiffers", {"na", "nb", "nc", "nd", "ne", "nf", "ng", "nh"}},
        {"PrefixesOfEachOther", {"a", "aa", "aaa", "aaaa", "aaaaa", "aaaaaaaaaaaa"}},
        {"SameLocalPartOtherPrefix", {"p:x", "q:x", "x", "pq:x", "p:xx"}},
        {"ManyWithinTheLimit", numbered("name", 200)},
        {"RepeatedNamesCountOnce", {"r1", "r2", "r1", "r3", "r2", "r1"}},
        // The runtime keeps a name's first 2047 bytes.
        {"LongNamesDifferingAtTheirLastKeptByte",
         {longName.substr(0, 2046) + "b", longName.substr(0, 2046) + "c", longName.substr(0, 2047)}},
        {"LongNamesDifferingPastTheKeptBytes", {longName + "x", longName + "y", longName}},
        {"PastTheLimit", numbered("n", 300)},
        {"PastTheLimitLongNames", numbered(std::string(8, 'z'), 260)},
    };
    // clang-format on
    return table;
}

std::string withNames(const NameSet& s) {
    std::string tag = "<extra";
    for (const std::string& n : s.names)
        tag += " " + n + "=\"\"";
    return inReply(tag + "/>");
}

class CollidingNames : public ::testing::TestWithParam<NameSet> {};

TEST_P(CollidingNames, CountEveryDistinctName) {
    const std::string reply = withNames(GetParam());
    const RuntimeRead runtime = readByRuntime(reply, 0);
    const std::optional<size_t> full = counted(reply, {});
    if (full)
        ASSERT_GE(*full, runtime.names);
    else
        ASSERT_EQ(runtime.rc, SOAP_OCCURS);
    for (unsigned bits : {0u, 3u}) {
        ASSERT_EQ(counted(reply, {}, bits), full) << bits << " hash bits";
        for (size_t at = 1; at < reply.size(); ++at)
            ASSERT_EQ(counted(reply, {at}, bits), full) << bits << " hash bits, cut at " << at;
        ASSERT_EQ(counted(reply, pieces(reply.size(), 1), bits), full) << bits << " hash bits, byte by byte";
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, CollidingNames, ::testing::ValuesIn(nameSets()),
                         [](const ::testing::TestParamInfo<NameSet>& p) { return p.param.name; });

// Every "id", "href" or "ref" attribute counts against the references'
// limit by its local part, whatever its prefix, and every "href" or "ref"
// against the referrers' too: `n` elements each carrying the attribute once
// are refused just past the limit the name counts against, and read at it.
TEST(CounterReferences, CountByTheLocalPart) {
    struct Case {
        const char* name;
        bool referrer;   // "href" or "ref"
        bool reference;  // those or "id"
    };
    const std::vector<Case> cases = {
        {"href", true, true},         {"ref", true, true},    {"p:href", true, true},  {"a:b:ref", true, true},
        {"SOAP-ENC:ref", true, true}, {"id", false, true},    {"p:id", false, true},   {"a:b:id", false, true},
        {"hrefs", false, false},      {"xref", false, false}, {"p:hre", false, false}, {"ref:x", false, false},
        {"href:", false, false},      {"pid", false, false},  {"i:d", false, false},   {"d", false, false},
    };
    const auto carrying = [](const std::string& name, size_t n) {
        std::string text;
        for (size_t i = 0; i < n; ++i)
            text += "<e " + name + "=\"1\"/>";
        return text;
    };
    for (const Case& c : cases) {
        EXPECT_EQ(counted(carrying(c.name, limits::kMaxReferrers), {}), std::optional<size_t>(1)) << c.name;
        EXPECT_EQ(counted(carrying(c.name, limits::kMaxReferrers + 1), {}).has_value(), !c.referrer) << c.name;
        if (c.referrer)
            continue;
        EXPECT_EQ(counted(carrying(c.name, limits::kMaxReferences), {}), std::optional<size_t>(1)) << c.name;
        EXPECT_EQ(counted(carrying(c.name, limits::kMaxReferences + 1), {}).has_value(), !c.reference) << c.name;
    }
}

}  // namespace
}  // namespace kavorm::test
