// Runs of plain array items are read straight from the receive buffer and
// everything else is handed to the general item reader: each reply here is
// read with the runs on and off, whole and in small receives, and must give
// the same outcome both ways.
#include "support/guard_page.h"
#include "support/memory_context.h"
#include "support/messages.h"
#include "support/reply_texts.h"

#include "service/encoding/item_runs.h"
#include "service/exchange/reply_reader.h"
#include "service/plugins/reply_memory.h"
#include "service/scanners/quiet_blocks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace kavorm::test {
namespace {

// Everything a read leaves that a caller or the next reader can see.
struct Outcome {
    // What the reader returned and what it left in the context are kept apart, so a path that
    // fails with the right result but leaves another error behind is still noticed.
    int rc = 0;
    int error = 0;
    int returnValue = 0;
    int syserrno = 0;
    int size = 0;
    int offset = 0;
    // Held as int so that the values print as numbers and compare directly with what counting()
    // makes.
    std::vector<int> value;
    bool operator==(const Outcome& o) const {
        return rc == o.rc && error == o.error && returnValue == o.returnValue && syserrno == o.syserrno &&
               size == o.size && offset == o.offset && value == o.value;
    }
};

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
    os << "rc " << o.rc << ", error " << o.error << ", status " << o.returnValue << "/" << o.syserrno << ", size "
       << o.size << ", offset " << o.offset << ", bytes";
    // Forty values are enough to see where two outcomes part; the full count is in the size
    // printed before them.
    for (size_t i = 0; i < o.value.size() && i < 40; ++i)
        os << ' ' << o.value[i];
    return os;
}

// Turns the runs off for one scope.
struct RunsOff {
    RunsOff() { items::enablePlainRuns(false); }
    ~RunsOff() { items::enablePlainRuns(true); }
};

// The item count stays outside Outcome because it has to differ between the two ways of reading,
// while the outcomes must be equal.
struct Read {
    Outcome outcome;
    size_t fastItems = 0;  // items the runs took
};

// Reads one reply in a fresh context and copies out what it left, also after a failure, so that
// half-read arrays are compared too. A perReceive of 0 hands over the bytes whole.
Read readReply(const std::string& bytes, size_t perReceive) {
    struct soap soap;
    soap_init(&soap);
    VormCommonPrivate__ByteArrayResponse reply{};
    // The counter runs on from read to read, so only the difference belongs to this one.
    const size_t before = items::plainItemsRead();
    Read r;
    r.outcome.rc = exchange::readReplyFromBytes(&soap, bytes.data(), bytes.size(), &reply, perReceive);
    r.fastItems = items::plainItemsRead() - before;
    r.outcome.error = soap.error;
    r.outcome.returnValue = reply.sResponse.iReturnValue;
    r.outcome.syserrno = reply.sResponse.syserrno;
    r.outcome.size = reply.sArray.__size;
    r.outcome.offset = reply.sArray.__offset;
    // A failed read can leave a size without a block, so the pointer is tested as well. The copy
    // has to come before soap_end, which releases the context's memory.
    for (int i = 0; reply.sArray.__ptr && i < reply.sArray.__size; ++i)
        r.outcome.value.push_back(reply.sArray.__ptr[i]);
    soap_destroy(&soap);
    soap_end(&soap);
    soap_done(&soap);
    return r;
}

// Gives 11, 48, 85, 122 and so on. As 37 is odd, all 256 byte values come up before one repeats,
// which mixes items of one, two and three digits.
std::vector<int> counting(int n) {
    std::vector<int> bytes;
    for (int i = 0; i < n; ++i)
        bytes.push_back((i * 37 + 11) % 256);
    return bytes;
}

// A reply whose sArray has `attributes` and `content`.
std::string replyWith(const std::string& attributes, const std::string& content) {
    // The attributes follow the element name directly, so they must be empty or begin with a
    // blank, as those of declared() do.
    return bodyAround(replyElement(status(0, 0) + "<sArray" + attributes + ">" + content + "</sArray>"));
}

// The number is only what the array claims; the cases pair it with fewer or more items on purpose.
std::string declared(int n) {
    return " xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:unsignedByte[" + std::to_string(n) + "]\"";
}

struct RunCase {
    std::string name;
    std::string reply;
    bool runsTakePart;  // read whole, the runs read at least one item
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

// Where a case holds a single odd form, a plain item stands before it, so the runs have already
// begun when they meet it and must hand over in the middle of the array. Texts with a NUL inside
// give their length, as in 14 + 1 + 14 + 14 = 43, since a plain literal would end at the NUL.
// "\x1f" and "2" are separate literals because the digit would otherwise join the escape.
const std::vector<RunCase>& runCases() {
    const std::string plain = items({1, 22, 255, 0, 7});
    // clang-format off
    static const std::vector<RunCase> cases = {
        {"PlainKnownSize", replyWith(declared(5), plain), true},
        {"PlainUndetermined", replyWith("", plain), true},
        {"ManyItemsAcrossReceiveBuffers", reply(0, 0, counting(9000)), true},
        {"UndeterminedGrowsPastItsFirstBlock", replyWith("", items(counting(5000))), true},
        {"DeclaredAboveTheLimitIsUndetermined", replyWith(declared(1000001), plain), true},
        {"MoreItemsThanDeclared", replyWith(declared(3), plain), true},
        {"FewerItemsThanDeclared", replyWith(declared(8), plain), true},
        {"WhiteSpaceAroundTagsAndDigits", replyWith(declared(4), "\n <item> 5 </item>\t<item>\r\n6</item>  "
                                                                 "<item>7\n</item> <item>8</item>\n"), true},
        {"ControlCharactersAsWhiteSpace", replyWith(declared(3), "<item>1</item>\x01<item>\x1f" "2</item><item>3</item>"),
         true},
        {"NulBetweenItems", replyWith(declared(3), std::string("<item>1</item>\0<item>2</item><item>3</item>", 43)),
         true},
        {"NulInsideAnItem", replyWith(declared(2), std::string("<item>1</item><item>2\0</item>", 30)), true},
        {"ItemWithType", replyWith(declared(3), "<item>1</item><item xsi:type=\"xsd:unsignedByte\">2</item>"
                                                "<item>3</item>"), true},
        {"ItemWithWrongType", replyWith(declared(3), "<item>1</item><item xsi:type=\"xsd:string\">2</item>"), true},
        {"ItemWithPosition", replyWith(declared(6), "<item>1</item><item SOAP-ENC:position=\"[4]\">2</item>"
                                                    "<item>3</item><item>4</item>"), true},
        {"PositionOutsideTheArray", replyWith(declared(3), "<item>1</item><item SOAP-ENC:position=\"[3]\">2</item>"),
         true},
        {"PositionBeyondTheDeclaredItems", replyWith(declared(2), "<item>1</item><item>2</item>"
                                                                  "<item SOAP-ENC:position=\"[0]\">9</item>"), true},
        {"ItemWithId", replyWith(declared(3), "<item>1</item><item id=\"i1\">2</item><item>3</item>"), true},
        {"ItemWithNamespaceDeclaration", replyWith(declared(3), "<item>1</item><item xmlns:q=\"urn:q\">2</item>"
                                                                "<item>3</item>"), true},
        {"ItemNil", replyWith(declared(3), "<item>1</item><item xsi:nil=\"true\"/><item>3</item>"), true},
        {"EmptyItem", replyWith(declared(3), "<item>1</item><item></item><item>3</item>"), true},
        {"EmptyElementItem", replyWith(declared(3), "<item>1</item><item/><item>3</item>"), true},
        {"CharacterReference", replyWith(declared(3), "<item>1</item><item>&#55;</item><item>3</item>"), true},
        {"EntityInsideDigits", replyWith(declared(3), "<item>1</item><item>1&#50;3</item><item>3</item>"), true},
        {"CommentBetweenItems", replyWith(declared(3), "<item>1</item><!-- two --><item>2</item><item>3</item>"),
         true},
        {"CommentInsideDigits", replyWith(declared(3), "<item>1</item><item>1<!--x-->2</item><item>3</item>"), true},
        {"ProcessingInstruction", replyWith(declared(3), "<item>1</item><?pi x?><item>2</item><item>3</item>"), true},
        {"CdataItem", replyWith(declared(3), "<item>1</item><item><![CDATA[2]]></item><item>3</item>"), true},
        {"OtherItemName", replyWith(declared(3), "<item>1</item><x>2</x><item>3</item>"), true},
        {"PrefixedItemName", replyWith(declared(3), "<item>1</item><SOAP-ENC:item>2</SOAP-ENC:item><item>3</item>"),
         true},
        {"BlankInsideTheTags", replyWith(declared(3), "<item>1</item>< item >2</item ><item>3</item>"), true},
        {"OtherEndTagName", replyWith(declared(3), "<item>1</item><item>2</x><item>3</item>"), true},
        {"MalformedEndTag", replyWith(declared(3), "<item>1</item><item>2</item x><item>3</item>"), true},
        {"NestedElementInItem", replyWith(declared(3), "<item>1</item><item><b>2</b></item><item>3</item>"), true},
        {"ValueOutOfRange", replyWith(declared(3), "<item>1</item><item>256</item><item>3</item>"), true},
        {"FourDigits", replyWith(declared(3), "<item>1</item><item>1000</item><item>3</item>"), true},
        {"LeadingZeros", replyWith(declared(3), "<item>1</item><item>0000000000000000255</item><item>3</item>"), true},
        {"MinusSign", replyWith(declared(3), "<item>1</item><item>-1</item><item>3</item>"), true},
        {"PlusSign", replyWith(declared(3), "<item>1</item><item>+2</item><item>3</item>"), true},
        {"DigitThenLetter", replyWith(declared(3), "<item>1</item><item>2a</item><item>3</item>"), true},
        {"BlankBetweenDigits", replyWith(declared(3), "<item>1</item><item>1 2</item><item>3</item>"), true},
        {"RunAfterTheArrayIsLeftAlone", replyWith(declared(2), plain) + items({9, 9}), true},
        {"CutInsideARun", reply(0, 0, counting(300)).substr(0, 2500), true},
        {"CutInsideAnItemTag", reply(0, 0, counting(300)).substr(0, 2503), true},
        {"CutInsideTheDigits", replyWith(declared(3), "<item>1</item><item>12"), true},
        {"HttpChunkedRun", http("HTTP/1.1 200 OK", "Transfer-Encoding: chunked\r\n",
                                chunked(reply(0, 0, counting(2000)), 777), false), true},
        {"HttpContentLengthRun", http("HTTP/1.1 200 OK", "", reply(0, 0, counting(2000))), true},
        {"Latin1Declaration", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" +
                                  reply(0, 0, counting(50)).substr(reply(0, 0, {}).find('\n') + 1), true},
        {"NoItems", replyWith(declared(0), ""), false},
    };
    // clang-format on
    return cases;
}

// The scans of the runs: the scalar loop, and the vector scans the
// processor has (the attribute-name count's choice, markup::useScan).
std::vector<markup::Scan> runScans() {
    std::vector<markup::Scan> scans;
    const markup::Scan before = markup::scanInUse();
    for (markup::Scan s : {markup::Scan::Bytes, markup::Scan::Sse2, markup::Scan::Avx2})
        if (markup::useScan(s))
            scans.push_back(s);
    markup::useScan(before);
    return scans;
}

// Puts back the scan that was in use when it was made, also when a failed assertion leaves the
// test early. It must therefore be created before the first useScan of its scope.
class RunScans {
  public:
    ~RunScans() { markup::useScan(best_); }

  private:
    const markup::Scan best_ = markup::scanInUse();
};

class PlainRuns : public ::testing::TestWithParam<std::tuple<RunCase, size_t>> {};

// The general reader's outcome is taken once as the reference, and the runs are then held against
// it with each scan in turn.
TEST_P(PlainRuns, ReadTheSameWithAndWithoutRuns) {
    const RunCase& c = std::get<0>(GetParam());
    const size_t perReceive = std::get<1>(GetParam());
    Read without;
    {
        // The inner scope ends before the comparisons, which turns the runs on again for the reads
        // that follow.
        RunsOff off;
        without = readReply(c.reply, perReceive);
    }
    // Shows that the switch works; if it did not, the runs would only be compared with themselves.
    EXPECT_EQ(without.fastItems, 0u);
    // The runs by every scan: the scalar loop and each vector scan.
    RunScans restore;
    for (markup::Scan s : runScans()) {
        ASSERT_TRUE(markup::useScan(s));
        const Read with = readReply(c.reply, perReceive);
        EXPECT_EQ(with.outcome, without.outcome) << "scan " << int(s);
        // Whether the runs find a complete item depends on how the reply is cut: a receive of 1 or
        // 5 bytes cannot hold even <item>1</item>, which takes 14. Only a reply received whole
        // gives a firm answer.
        if (perReceive == 0) {
            EXPECT_EQ(with.fastItems > 0, c.runsTakePart) << "scan " << int(s);
        }
    }
}

// Makes names such as ItemNil_In23 and ItemNil_Whole. Googletest wants them unique and made of
// letters, digits and underscores.
std::string runCaseName(const ::testing::TestParamInfo<std::tuple<RunCase, size_t>>& p) {
    const size_t perReceive = std::get<1>(p.param);
    return std::get<0>(p.param).name + "_" + (perReceive ? "In" + std::to_string(perReceive) : std::string("Whole"));
}

// Receives of one byte put a boundary at every place of a reply. The other sizes let the
// boundaries drift through the tags and digits of successive items.
INSTANTIATE_TEST_SUITE_P(Replies, PlainRuns,
                         ::testing::Combine(::testing::ValuesIn(runCases()), ::testing::Values(0, 1, 5, 23, 64)),
                         runCaseName);

// The comparisons above would also hold if both ways were wrong alike. Here the values are checked
// against the bytes the reply was made from, and the count shows that the runs took all 3000
// items.
TEST(PlainRuns, ReadThePlainValueItself) {
    const Read read = readReply(reply(0, 0, counting(3000)), 0);
    EXPECT_EQ(read.outcome.rc, SOAP_OK);
    EXPECT_EQ(read.outcome.value, counting(3000));
    EXPECT_EQ(read.fastItems, 3000u);
}

// One item in each form the runtime reads or refuses, at every place of a
// run of plain items of one to three digits: first to 18th item (the vector
// scans take pairs of items, up to four pairs at a step), behind items whose
// digits shift it by every byte offset. Read with and without the runs,
// whole and in small receives, by every scan.
struct FormCase {
    std::string name;
    std::string item;
};

void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

// Many forms are one step from a plain item. The slash and the colon are the neighbours of '0' and
// '9' in ASCII, 0xB9 is '9' with its top bit set, and iten differs in one letter. 255 and 256
// stand on either side of the range.
const std::vector<FormCase>& formCases() {
    // clang-format off
    static const std::vector<FormCase> cases = {
        {"OneDigit", "<item>7</item>"},
        {"TwoDigits", "<item>42</item>"},
        {"Largest", "<item>255</item>"},
        {"Zero", "<item>0</item>"},
        {"JustOutOfRange", "<item>256</item>"},
        {"ThreeDigitsOutOfRange", "<item>999</item>"},
        {"FourDigits", "<item>1000</item>"},
        {"LeadingZero", "<item>07</item>"},
        {"LeadingZeros", "<item>007</item>"},
        {"FourDigitsWithLeadingZero", "<item>0255</item>"},
        {"NegativeZero", "<item>-0</item>"},
        {"Minus", "<item>-1</item>"},
        {"Plus", "<item>+1</item>"},
        {"BlankBefore", "<item> 1</item>"},
        {"BlankAfter", "<item>12 </item>"},
        {"TabBefore", "<item>\t123</item>"},
        {"NulAfter", std::string("<item>1\0</item>", 15)},
        {"BlankBetweenItems", " <item>5</item>"},
        {"Empty", "<item></item>"},
        {"EmptyElement", "<item/>"},
        {"DigitThenLetter", "<item>1a</item>"},
        {"ColonForDigit", "<item>1:</item>"},
        {"SlashForDigit", "<item>/</item>"},
        {"OtherName", "<iten>1</iten>"},
        {"OtherEndName", "<item>1</iten>"},
        {"EndTagWithBlank", "<item>1</item >"},
        {"StartTagWithAttribute", "<item a=\"1\">1</item>"},
        {"StartTagOpen", "<item<1</item>"},
        {"EndTagOpen", "<item>1</item<"},
        {"LessForDigit", "<item><</item>"},
        {"Reference", "<item>&#49;</item>"},
        {"HighByte", "<item>1\xB9</item>"},
    };
    // clang-format on
    return cases;
}

class ItemForms : public ::testing::TestWithParam<std::tuple<FormCase, int>> {};

TEST_P(ItemForms, ReadTheSameWithAndWithoutRuns) {
    const FormCase& c = std::get<0>(GetParam());
    const int place = std::get<1>(GetParam());
    // Items before it of 1, 3, 2, 1, 3, 2, ... digits, 20 plain items after.
    std::string content;
    // The place is at most 17, so the largest of these values is 216 and the digit counts stay as
    // stated. The item under test is thus the only one that can be refused. Three such items take
    // 14 + 16 + 15 = 45 bytes.
    for (int i = 0; i < place; ++i)
        content += "<item>" + std::to_string(i % 3 == 0 ? 9 : i % 3 == 1 ? 200 + i : 10 + i) + "</item>";
    content += c.item;
    // The items behind keep the tested one away from the end of the array, so a vector scan has
    // full steps to load there, and a wrong stopping place shows in the values that follow.
    for (int i = 0; i < 20; ++i)
        content += "<item>" + std::to_string((i * 53 + 7) % 256) + "</item>";
    // The declared count is exact: the items before, the tested one and the 20 after it. The empty
    // attributes send the same content through the array of undetermined size.
    for (const std::string& attributes : {declared(place + 21), std::string()}) {
        const std::string r = replyWith(attributes, content);
        for (size_t perReceive : {0, 1, 5, 23, 64}) {
            Read without;
            {
                RunsOff off;
                without = readReply(r, perReceive);
            }
            // Made anew for each receive size, so the next reference read starts with the original
            // scan and not with the last one tried.
            RunScans restore;
            for (markup::Scan s : runScans()) {
                ASSERT_TRUE(markup::useScan(s));
                // Only the outcomes are compared here, not the number of items the runs took, as
                // that depends on the form and its place.
                EXPECT_EQ(readReply(r, perReceive).outcome, without.outcome)
                    << "scan " << int(s) << ", receives of " << perReceive
                    << (attributes.empty() ? ", undetermined" : "");
            }
        }
    }
}

// The range leaves out its end, so the places are 0 to 17.
INSTANTIATE_TEST_SUITE_P(Places, ItemForms,
                         ::testing::Combine(::testing::ValuesIn(formCases()), ::testing::Range(0, 18)),
                         [](const ::testing::TestParamInfo<std::tuple<FormCase, int>>& p) {
                             return std::get<0>(p.param).name + "_" + std::to_string(std::get<1>(p.param));
                         });

// The other item types and the fixed arrays, read in memory: the values read
// and the element the reader stands at afterwards.
struct MemoryOutcome {
    int rc = 0;
    std::vector<unsigned> values;
    // Holds the tag of the element behind the array, which shows whether the reader consumed
    // exactly the array and nothing after it.
    std::string next;
    bool operator==(const MemoryOutcome& o) const { return rc == o.rc && values == o.values && next == o.next; }
};

std::ostream& operator<<(std::ostream& os, const MemoryOutcome& o) {
    os << "rc " << o.rc << ", next <" << o.next << ">, values";
    for (size_t i = 0; i < o.values.size() && i < 40; ++i)
        os << ' ' << o.values[i];
    return os;
}

using ArrayReader = std::function<bool(struct soap*, std::vector<unsigned>&)>;

// Gives the readers of the different array types one signature. The values are widened and copied
// out while the context still lives; after a failed read none are copied, and the result alone is
// compared.
template <typename Array, typename Reader>
ArrayReader arrayReader(Reader reader) {
    return [reader](struct soap* s, std::vector<unsigned>& values) {
        Array a{};
        if (!reader(s, "a", &a, nullptr))
            return false;
        for (int i = 0; a.__ptr && i < a.__size; ++i)
            values.push_back(a.__ptr[i]);
        return true;
    };
}

// A fixed array has no size to go by, so all its places are copied. With five items sent to an
// array of 16, the eleven places left over are compared as well.
template <typename Fixed, typename Reader>
ArrayReader fixedReader(Reader reader) {
    return [reader](struct soap* s, std::vector<unsigned>& values) {
        Fixed a{};
        if (!reader(s, "a", &a, nullptr))
            return false;
        for (unsigned char b : a.item)
            values.push_back(b);
        return true;
    };
}

// Reads the array between an enclosing element, which carries the namespace declarations, and an
// element next that marks where it ends.
MemoryOutcome readInMemory(const std::string& text, const ArrayReader& read) {
    MemoryOutcome o;
    o.rc = readFromMemory("<w" + declarations() + ">" + text + "<next/></w>", [&](struct soap* s) {
        if (soap_element_begin_in(s, "w", 0, nullptr) || !read(s, o.values))
            return false;
        // Peeking fills in the tag without consuming the element. If it fails, next stays empty
        // and the comparison shows it, so the read still counts as done.
        if (soap_peek_element(s) == SOAP_OK)
            o.next = s->tag;
        return true;
    });
    return o;
}

struct KindCase {
    std::string name;
    ArrayReader read;
    std::string text;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

// The size is text so that it can be left empty, which writes [] and leaves the size undetermined.
std::string array(const std::string& itemType, const std::string& size, const std::string& content) {
    return "<a xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:" + itemType + "[" + size + "]\">" + content +
           "</a>";
}

// The product wraps at 32 bits by the rules of unsigned arithmetic, and the remainder then turns
// only 4294967295 into 0. A scale of 7 gives 0, 7, 14; 2654435761 gives 0, 2654435761, 1013904226.
std::string manyItems(int n, unsigned scale) {
    std::string text;
    for (int i = 0; i < n; ++i)
        text += "<item>" + std::to_string((static_cast<unsigned>(i) * scale) % 4294967295u) + "</item>";
    return text;
}

// The cases stand on both sides of each type's limit: 65535 and 65536, 4294967295 and 4294967296.
// 04294967295 is in range but has eleven digits. In a fixed array of 16 the places are 0 to 15, so
// position 9 leaves a gap and position 16 lies just outside.
const std::vector<KindCase>& kindCases() {
    const ArrayReader shorts = arrayReader<unsignedShortArray>(soap_in_unsignedShortArray);
    const ArrayReader longs = arrayReader<unsignedLongArray>(soap_in_unsignedLongArray);
    const ArrayReader fixed16 = fixedReader<unsignedByte16FixedArray>(soap_in_unsignedByte16FixedArray);
    const ArrayReader fixed32 = fixedReader<unsignedByte32FixedArray>(soap_in_unsignedByte32FixedArray);
    // clang-format off
    static const std::vector<KindCase> cases = {
        {"ShortsPlain", shorts, array("unsignedShort", "4", "<item>0</item><item>65535</item><item>300</item>"
                                                            "<item>7</item>")},
        {"ShortsOutOfRange", shorts, array("unsignedShort", "2", "<item>1</item><item>65536</item>")},
        {"ShortsUndetermined", shorts, array("unsignedShort", "", manyItems(3000, 23))},
        {"LongsPlain", longs, array("unsignedLong", "3", "<item>4294967295</item><item>0</item><item>123456</item>")},
        {"LongsElevenDigits", longs, array("unsignedLong", "2", "<item>1</item><item>04294967295</item>")},
        {"LongsTooLarge", longs, array("unsignedLong", "2", "<item>1</item><item>4294967296</item>")},
        {"LongsMinusOne", longs, array("unsignedLong", "2", "<item>1</item><item>-1</item>")},
        {"LongsEmptyText", longs, array("unsignedLong", "2", "<item>1</item><item></item>")},
        {"LongsManyAcrossTheBuffer", longs, array("unsignedLong", "6000", manyItems(6000, 2654435761u))},
        {"Fixed16Plain", fixed16, array("unsignedByte", "16", items(counting(16)))},
        {"Fixed16FewerItems", fixed16, array("unsignedByte", "16", items(counting(5)))},
        {"Fixed16MoreItems", fixed16, array("unsignedByte", "16", items(counting(20)))},
        {"Fixed16Position", fixed16, array("unsignedByte", "16", "<item>1</item><item SOAP-ENC:position=\"[9]\">2"
                                                                 "</item><item>3</item>")},
        {"Fixed16PositionOutside", fixed16, array("unsignedByte", "16", "<item>1</item><item SOAP-ENC:position=\"[16]\">2</item>")},
        {"Fixed16Comment", fixed16, array("unsignedByte", "16", "<item>1</item><!--c--><item>2</item>")},
        {"Fixed32Plain", fixed32, array("unsignedByte", "32", items(counting(32)))},
        {"Fixed32Malformed", fixed32, array("unsignedByte", "32", "<item>1</item><item>2</item x>")},
    };
    // clang-format on
    return cases;
}

class PlainRunKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(PlainRunKinds, ReadTheSameWithAndWithoutRuns) {
    const KindCase& c = GetParam();
    const size_t before = items::plainItemsRead();
    const MemoryOutcome with = readInMemory(c.text, c.read);
    // Each text begins with a plain item, so the counter must have moved. Without this check a
    // case the runs never touched would pass unnoticed.
    EXPECT_GT(items::plainItemsRead(), before);
    MemoryOutcome without;
    {
        RunsOff off;
        without = readInMemory(c.text, c.read);
    }
    EXPECT_EQ(with, without);
}

std::string kindCaseName(const ::testing::TestParamInfo<KindCase>& p) { return p.param.name; }

INSTANTIATE_TEST_SUITE_P(Kinds, PlainRunKinds, ::testing::ValuesIn(kindCases()), kindCaseName);

// The read's memory limit holds for an array the runs read as for one the
// general reader reads: the growing block is counted each time it grows.
struct LimitCase {
    const char* name;
    size_t limit;
    int rc;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class PlainRunLimit : public ::testing::TestWithParam<LimitCase> {};

// 20000 items need 80000 bytes, so a limit of 60000 must stop the read and one of 4 MiB must not.
// Both ways of reading have to agree on the result and on the number of values.
TEST_P(PlainRunLimit, HoldsWithAndWithoutRuns) {
    // 20000 items of 4 bytes: the block grows to 80 KB and more.
    const std::string text = array("unsignedLong", "", manyItems(20000, 7));
    auto read = [&] {
        std::vector<unsigned> values;
        int rc = readFromMemory("<w" + declarations() + ">" + text + "</w>", [&](struct soap* s) {
            // The limit is installed before the first element is read, so the array's block is
            // counted from its first allocation on.
            return memory::install(s, GetParam().limit) == SOAP_OK &&
                   soap_element_begin_in(s, "w", 0, nullptr) == SOAP_OK &&
                   arrayReader<unsignedLongArray>(soap_in_unsignedLongArray)(s, values);
        });
        return std::make_pair(rc, values.size());
    };
    const auto with = read();
    std::pair<int, size_t> without;
    {
        RunsOff off;
        without = read();
    }
    EXPECT_EQ(with.first, GetParam().rc);
    EXPECT_EQ(with, without);
}

INSTANTIATE_TEST_SUITE_P(Limits, PlainRunLimit,
                         ::testing::Values(LimitCase{"WellAbove", 4u << 20, SOAP_OK},
                                           LimitCase{"BelowTheArray", 60000, SOAP_EOM}),
                         [](const ::testing::TestParamInfo<LimitCase>& p) { return std::string(p.param.name); });

// Writing: the items the runs write are the general writer's bytes, for each
// item type, in the counting pass and the real one alike.
template <typename Array, typename Item>
void expectSameWrite(const std::vector<Item>& values,
                     int (*out)(struct soap*, const char*, int, const Array*, const char*),
                     void (*mark)(struct soap*, const Array*)) {
    // The array type holds a pointer to writable items, so it is given a copy and not the caller's
    // constant values.
    std::vector<Item> copy = values;
    Array a{copy.data(), static_cast<int>(copy.size()), 0};
    auto write = [&](soap* s) {
        // The version decides which form of the array attributes the runtime writes; 1 stands for
        // SOAP 1.1.
        s->version = 1;
        return out(s, "a", -1, &a, "");
    };
    auto marked = [&](soap* s) { mark(s, &a); };
    const std::string with = writeToMemory(marked, write);
    std::string without;
    {
        RunsOff off;
        without = writeToMemory(marked, write);
    }
    EXPECT_EQ(with, without);
    // Equal texts could both be empty or cut short. The last value directly before the end tag
    // shows that the whole array was written; values must therefore not be empty.
    EXPECT_NE(with.find("<item>" + std::to_string(values.back()) + "</item></a>"), std::string::npos) << with;
}

// The values wrap within their type on purpose, which spreads them over its range and its digit
// counts: byte 37 is 259 - 256 = 3. The 700 items of each type go through the same comparison.
TEST(PlainRunWrites, WriteWhatTheGeneralWriterWrites) {
    std::vector<unsigned char> bytes;
    std::vector<unsigned short> shorts;
    std::vector<unsigned int> longs;
    for (unsigned i = 0; i < 700; ++i) {
        bytes.push_back(static_cast<unsigned char>(i * 7));
        shorts.push_back(static_cast<unsigned short>(i * 331));
        longs.push_back(i * 2654435761u);
    }
    expectSameWrite<unsignedByteArray>(bytes, soap_out_unsignedByteArray, soap_serialize_unsignedByteArray);
    expectSameWrite<unsignedShortArray>(shorts, soap_out_unsignedShortArray, soap_serialize_unsignedShortArray);
    expectSameWrite<unsignedLongArray>(longs, soap_out_unsignedLongArray, soap_serialize_unsignedLongArray);
}

// An array of undetermined size takes no more block than its items need,
// under a limit that a block grown one step further would pass.
struct GrowthCase {
    const char* name;
    const char* itemType;
    const char* size;  // the declared size text
    int items;
    unsigned scale;  // the item values: i * scale
    // Kept as text because it goes into an environment variable.
    const char* limit;
    ArrayReader reader;
};

void PrintTo(const GrowthCase& c, std::ostream* os) { *os << c.name; }

class UndeterminedArrays : public ::testing::TestWithParam<GrowthCase> {};

// No limit is passed to install here; it comes through the environment variable. The variable is
// removed directly after the read, before anything is checked, so that later tests do not inherit
// it.
TEST_P(UndeterminedArrays, TakeNoMoreBlockThanTheirItemsNeed) {
    const GrowthCase& c = GetParam();
    const std::string text = array(c.itemType, c.size, manyItems(c.items, c.scale));
    std::vector<unsigned> values;
    setenv("KAVORM_MAX_REPLY_BYTES", c.limit, 1);
    const int rc = readFromMemory("<w" + declarations() + ">" + text + "</w>", [&](struct soap* s) {
        return memory::install(s) == SOAP_OK && soap_element_begin_in(s, "w", 0, nullptr) == SOAP_OK &&
               c.reader(s, values);
    });
    unsetenv("KAVORM_MAX_REPLY_BYTES");
    EXPECT_EQ(rc, SOAP_OK);
    EXPECT_EQ(values.size(), static_cast<size_t>(c.items));
}

// Items that fill the block exactly stay in it: 131,072 items of 4 bytes
// take 512 KiB, where growing before the next item (to 1 MiB) would pass
// 800,000 bytes. An array that declares more items than are allocated at
// once grows to the declared size and no further: 1,200,000 one-byte items
// take 1,200,000 bytes (from the 1 MiB block), where doubling to 2 MiB would
// pass 1,600,000.
INSTANTIATE_TEST_SUITE_P(Blocks, UndeterminedArrays,
                         ::testing::Values(GrowthCase{"FilledExactly", "unsignedLong", "", 131072, 7, "800000",
                                                      arrayReader<unsignedLongArray>(soap_in_unsignedLongArray)},
                                           GrowthCase{"DeclaredBeyondTheKnownSizes", "unsignedByte", "1200000", 1200000,
                                                      0, "1600000",
                                                      arrayReader<unsignedByteArray>(soap_in_unsignedByteArray)}),
                         [](const auto& p) { return std::string(p.param.name); });

// A run that ends where the received bytes end loads nothing past them.
struct EdgeCase {
    std::string name;
    int width;  // bytes of the item type
    std::string text;
    std::vector<unsigned> values;
    // An item that is not complete is not consumed: for "<item>42949" all its 11 bytes are left.
    size_t left;  // bytes after the last item read
};

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

// The scan moves p to the first byte it did not take, so the distance to the end is what it left.
// None of the cases has more than 64 items, so the room never stops it.
template <typename Item>
std::vector<unsigned> scanToTheEnd(const BytesBeforeAGuardPage& bytes, size_t& left) {
    Item out[64];
    const unsigned char* p = bytes.begin();
    const size_t n = items::scanPlainRun(p, bytes.end(), out, 64);
    left = static_cast<size_t>(bytes.end() - p);
    return std::vector<unsigned>(out, out + n);
}

// The longest item takes 6 + 10 + 7 = 23 bytes. It stands alone, behind shorter items and in a
// row, so that the last bytes a scan may load fall at different places in it.
const std::vector<EdgeCase>& edgeCases() {
    const std::string longest = "<item>4294967295</item>";
    // clang-format off
    static const std::vector<EdgeCase> cases = {
        {"LongestItemAlone", 4, longest, {4294967295u}, 0},
        {"RunEndingInTheLongestItem", 4, "<item>1</item><item>22</item><item>333</item>" + longest,
         {1, 22, 333, 4294967295u}, 0},
        {"LongestItems", 4, longest + longest + longest + longest, {4294967295u, 4294967295u, 4294967295u, 4294967295u},
         0},
        {"LongestItemThenAStartTag", 4, longest + "<", {4294967295u}, 1},
        {"NineDigits", 4, "<item>999999999</item>", {999999999u}, 0},
        {"EndTagCut", 4, "<item>7</item>" + longest.substr(0, longest.size() - 1), {7}, longest.size() - 1},
        {"DigitsCut", 4, "<item>7</item><item>42949", {7}, 11},
        {"ShortsEndingInFiveDigits", 2, "<item>1</item><item>65535</item>", {1, 65535}, 0},
        {"BytesEndingInThreeDigits", 1, "<item>1</item><item>255</item>", {1, 255}, 0},
        {"BytesEndingInOneDigit", 1, "<item>9</item>", {9}, 0},
    };
    // clang-format on
    return cases;
}

class PlainRunAtTheEnd : public ::testing::TestWithParam<EdgeCase> {};

// The text ends where a page that cannot be read begins, so a load past the last byte crashes the
// test instead of going unnoticed.
TEST_P(PlainRunAtTheEnd, LoadsNoBytePastTheLast) {
    const EdgeCase& c = GetParam();
    BytesBeforeAGuardPage bytes(c.text);
    ASSERT_NE(bytes.begin(), nullptr);
    RunScans restore;
    for (markup::Scan s : runScans()) {
        ASSERT_TRUE(markup::useScan(s));
        size_t left = 0;
        std::vector<unsigned> values;
        // The width chooses the item type and with it the largest value accepted; the results are
        // widened so that one table serves all three.
        if (c.width == 1)
            values = scanToTheEnd<unsigned char>(bytes, left);
        else if (c.width == 2)
            values = scanToTheEnd<unsigned short>(bytes, left);
        else
            values = scanToTheEnd<unsigned int>(bytes, left);
        EXPECT_EQ(values, c.values) << "scan " << int(s);
        EXPECT_EQ(left, c.left) << "scan " << int(s);
    }
}

INSTANTIATE_TEST_SUITE_P(Bytes, PlainRunAtTheEnd, ::testing::ValuesIn(edgeCases()),
                         [](const ::testing::TestParamInfo<EdgeCase>& p) { return p.param.name; });

// What a scan made of the bytes up to some end: the items and where it
// stopped.
struct Scanned {
    // The stopping place is compared along with the values, as the general reader goes on from
    // there; equal values with another stop would lose or repeat bytes.
    std::vector<unsigned> values;
    size_t stop;
    bool operator==(const Scanned& o) const { return values == o.values && stop == o.stop; }
};

std::ostream& operator<<(std::ostream& os, const Scanned& s) {
    return os << s.values.size() << " items, stopped at " << s.stop;
}

// Leaves the given scan selected, so callers hold a RunScans. The check is not a fatal one because
// the function returns a value. The output has exactly room items, so the scan has to stop when
// they are filled.
template <typename Item>
Scanned scanned(markup::Scan scan, const unsigned char* begin, const unsigned char* end, size_t room) {
    EXPECT_TRUE(markup::useScan(scan));
    std::vector<Item> out(room);
    const unsigned char* p = begin;
    const size_t n = items::scanPlainRun(p, end, out.data(), room);
    return {std::vector<unsigned>(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n)),
            static_cast<size_t>(p - begin)};
}

// Runs of items of every digit count, now and then one spoilt: a byte
// replaced, white space, a leading zero, another name.
std::string itemText(std::mt19937& random) {
    static const std::string spoilers = " x<>/09:\xFF\t=&i";
    std::uniform_int_distribution<int> items(1, 40), digits(1, 11), chance(0, 19);
    std::string t;
    for (int i = items(random); i > 0; --i) {
        std::string number;
        for (int d = digits(random); d > 0; --d)
            number += static_cast<char>('0' + random() % 10);
        // Half of these get a blank in front and half a leading zero.
        if (chance(random) == 0)
            number = (random() % 2 ? " " : "0") + number;
        std::string item = (chance(random) == 0 ? "<iten>" : "<item>") + number + "</item>";
        if (chance(random) == 0)
            item[random() % item.size()] = spoilers[random() % spoilers.size()];
        t += item;
    }
    return t;
}

// Runs of items of one to three digits (what the vector scans take several
// at a time), now and then one spoilt as above or by a fourth digit, a
// leading zero, a sign or a blank.
std::string shortItemText(std::mt19937& random) {
    // At least eight items are made, as the vector scans take up to four pairs at a step. Three of
    // thirty draws spoil an item, so about nine in ten stay plain.
    static const std::string spoilers = " x<>/09:\xFF\t=&i-+";
    std::uniform_int_distribution<int> items(8, 60), digits(1, 3), chance(0, 29);
    std::string t;
    for (int i = items(random); i > 0; --i) {
        std::string number;
        for (int d = digits(random); d > 0; --d)
            number += static_cast<char>('0' + random() % 10);
        std::string item = "<item>" + number + "</item>";
        switch (chance(random)) {
        case 0: item[random() % item.size()] = spoilers[random() % spoilers.size()]; break;
        // Index 6 is the place directly behind <item>, so the digit goes in front of the number:
        // 255 can become 1255, and 7 can become 07.
        case 1: item.insert(6, 1, static_cast<char>('0' + random() % 10)); break;
        // One place more than the item has bytes, so the extra byte can also fall behind its end
        // tag.
        case 2: item.insert(random() % (item.size() + 1), 1, spoilers[random() % spoilers.size()]); break;
        default: break;
        }
        t += item;
    }
    return t;
}

template <typename Item>
void expectScansAlike(const std::string& t, const std::vector<markup::Scan>& scans) {
    const auto* begin = reinterpret_cast<const unsigned char*>(t.data());
    // Both the empty range and the full text are included, so a run is cut within tags, within
    // digits and exactly between items.
    for (size_t end = 0; end <= t.size(); ++end) {
        // The rooms lie around one pair, two pairs and the eight items of a full step, where a
        // vector scan must go over to fewer items at a time; 64 is more than any text here needs.
        for (size_t room : {size_t{1}, size_t{2}, size_t{3}, size_t{4}, size_t{7}, size_t{8}, size_t{9}, size_t{64}}) {
            const Scanned reference = scanned<Item>(markup::Scan::Bytes, begin, begin + end, room);
            for (markup::Scan s : scans)
                ASSERT_EQ(scanned<Item>(s, begin, begin + end, room), reference)
                    << "scan " << int(s) << ", " << sizeof(Item) << "-byte items, room " << room << ", bytes to " << end
                    << ": " << t;
        }
    }
}

// The vector scans read what the scalar loop reads, for every type, up to
// every end of the received bytes and with every room.
TEST(PlainRunScans, ReadAsTheScalarLoop) {
    RunScans restore;
    const std::vector<markup::Scan> scans = runScans();
    // The seed is fixed, so a failure comes back on the next run with the same texts.
    std::mt19937 random(16);
    for (int n = 0; n < 150; ++n) {
        const std::string t = itemText(random);
        expectScansAlike<unsigned char>(t, scans);
        expectScansAlike<unsigned short>(t, scans);
        expectScansAlike<unsigned int>(t, scans);
    }
    for (int n = 0; n < 150; ++n) {
        const std::string t = shortItemText(random);
        expectScansAlike<unsigned char>(t, scans);
        expectScansAlike<unsigned short>(t, scans);
        expectScansAlike<unsigned int>(t, scans);
    }
}

// Pairs of items of one to three digits each (what the vector scans take
// whole), as each of the four pairs of a step, with one byte of the 32 from
// the pair's start replaced by every byte value: every scan reads what the
// scalar loop reads.
TEST(PlainRunScans, ReadEveryByteOfAPairReplacedAsTheScalarLoop) {
    RunScans restore;
    const std::vector<markup::Scan> scans = runScans();
    // The number of pairs put in front decides whether the tested pair is the first, second, third
    // or fourth of a step.
    for (int before : {0, 1, 2, 3}) {
        for (const char* first : {"7", "42", "255"}) {
            for (const char* second : {"0", "19", "128"}) {
                std::string lead;
                for (int i = 0; i < before; ++i)
                    lead += "<item>" + std::to_string(i * 100 + 3) + "</item><item>5</item>";
                const std::string pair = std::string("<item>") + first + "</item><item>" + second + "</item>";
                std::string t = lead + pair;
                // A pair of one-digit items takes only 28 bytes, so the 32 replaced ones reach
                // into what follows. These items provide those bytes and enough text behind them
                // for full vector loads.
                for (int i = 0; i < 8; ++i)
                    t += "<item>" + std::to_string(i * 31) + "</item>";
                // The pointer stays valid through the loop, as replacing a byte in place does not
                // move the string.
                const auto* begin = reinterpret_cast<const unsigned char*>(t.data());
                // 32 bytes are just the length of the longest pair, two items of three digits at
                // 16 bytes each.
                for (size_t at = lead.size(); at < lead.size() + 32; ++at) {
                    const char kept = t[at];
                    for (int c = 0; c < 256; ++c) {
                        t[at] = static_cast<char>(c);
                        const Scanned reference =
                            scanned<unsigned char>(markup::Scan::Bytes, begin, begin + t.size(), 64);
                        for (markup::Scan s : scans)
                            ASSERT_EQ(scanned<unsigned char>(s, begin, begin + t.size(), 64), reference)
                                << "scan " << int(s) << ", byte " << at << " " << c << ": " << t;
                    }
                    // Put back before the next position is tried, so that only one byte differs
                    // from the plain text at a time.
                    t[at] = kept;
                }
            }
        }
    }
}

// Every reply of the shared table and every fuzz seed, scanned from each of
// its bytes on: every scan reads what the scalar loop reads.
template <typename Item>
void expectScansAlikeFromEveryByte(const std::string& name, const std::string& t,
                                   const std::vector<markup::Scan>& scans) {
    const auto* begin = reinterpret_cast<const unsigned char*>(t.data());
    // Most starting points lie inside a tag or a number, where no plain item begins. The scans
    // must agree there too, on taking nothing and on not moving.
    for (size_t at = 0; at < t.size(); ++at) {
        const Scanned reference = scanned<Item>(markup::Scan::Bytes, begin + at, begin + t.size(), 64);
        for (markup::Scan s : scans)
            ASSERT_EQ(scanned<Item>(s, begin + at, begin + t.size(), 64), reference)
                << "scan " << int(s) << ", " << sizeof(Item) << "-byte items from byte " << at << " of " << name;
    }
}

TEST(PlainRunScans, ReadTheRepliesAndSeedsAsTheScalarLoop) {
    RunScans restore;
    const std::vector<markup::Scan> scans = runScans();
    const auto texts = repliesAndSeeds();
    // An empty or nearly empty list would let the loop pass without comparing anything.
    ASSERT_GT(texts.size(), 100u);
    for (const auto& [name, t] : texts) {
        expectScansAlikeFromEveryByte<unsigned char>(name, t, scans);
        expectScansAlikeFromEveryByte<unsigned short>(name, t, scans);
        expectScansAlikeFromEveryByte<unsigned int>(name, t, scans);
    }
}

// Runs that end where readable memory ends, cut at every byte: every scan
// reads as the scalar loop and loads nothing past the last byte.
TEST(PlainRunScans, LoadNoBytePastTheReceivedBytes) {
    RunScans restore;
    std::string items;
    // The values run 0, 3, 24, 171, 200, 403: v itself grows on and wraps, and only its last three
    // digits are written. 403 is too large for a byte, so the byte scans stop there while the
    // wider ones go on.
    for (unsigned v = 0; items.size() < 400; v = v * 7 + 3)
        items += "<item>" + std::to_string(v % 1000) + "</item>";
    for (size_t n = 0; n <= items.size(); ++n) {
        // A new buffer for each length puts the cut directly before the unreadable page each time;
        // taking a shorter end in a longer buffer would hide a load too far.
        BytesBeforeAGuardPage bytes(items.substr(0, n));
        ASSERT_NE(bytes.begin(), nullptr);
        // Each width gets its own reference, since the types stop at different values. The scalar
        // loop reads the same guarded bytes and is thereby tested for loads past the end as well.
        const Scanned reference = scanned<unsigned short>(markup::Scan::Bytes, bytes.begin(), bytes.end(), 64);
        const Scanned bytesReference = scanned<unsigned char>(markup::Scan::Bytes, bytes.begin(), bytes.end(), 64);
        const Scanned wordsReference = scanned<unsigned int>(markup::Scan::Bytes, bytes.begin(), bytes.end(), 64);
        for (markup::Scan s : runScans()) {
            EXPECT_EQ(scanned<unsigned short>(s, bytes.begin(), bytes.end(), 64), reference) << int(s) << " " << n;
            EXPECT_EQ(scanned<unsigned char>(s, bytes.begin(), bytes.end(), 64), bytesReference) << int(s) << " " << n;
            EXPECT_EQ(scanned<unsigned int>(s, bytes.begin(), bytes.end(), 64), wordsReference) << int(s) << " " << n;
        }
    }
}

}  // namespace
}  // namespace kavorm::test
