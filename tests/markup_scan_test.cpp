// The attribute-name counter passes whole blocks of quiet markup at once
// (quiet_blocks.h), and runs of text, names, values, instructions and
// comments up to their next byte that matters (markup_reading.h): each way
// of finding them must count exactly as the byte loop does, over many
// generated texts of item runs, tags, attributes, comments, references and
// stray markup, whole and cut at every receive boundary; and on the replies
// of the shared table and the fuzz seeds, whole, cut at every offset and in
// small receives, and before a page that cannot be read.
#include "service/scanners/attribute_names.h"
#include "service/scanners/quiet_blocks.h"
#include "support/guard_page.h"
#include "support/messages.h"
#include "support/reply_texts.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kavorm::test {
namespace {

using markup::Scan;

// What the counter made of the bytes: the names, or where it refused them.
struct Counted {
    bool refused;
    size_t at;  // bytes followed before the refusal
    size_t names;
    bool operator==(const Counted& o) const { return refused == o.refused && at == o.at && names == o.names; }
};

std::ostream& operator<<(std::ostream& os, const Counted& c) {
    return os << (c.refused ? "refused at " + std::to_string(c.at) : "accepted") << ", " << c.names << " names";
}

Counted count(Scan scan, const std::string& text, const std::vector<size_t>& cuts) {
    EXPECT_TRUE(markup::useScan(scan));
    markup::AttributeNames counter;
    size_t from = 0;
    Counted result{false, 0, 0};
    std::vector<size_t> ends = cuts;
    ends.push_back(text.size());
    for (size_t end : ends) {
        if (!counter.take(text.data() + from, end - from)) {
            result = {true, from + counter.followed(), counter.count()};
            break;
        }
        from = end;
    }
    if (!result.refused)
        result = {false, text.size(), counter.count()};
    markup::useScan(Scan::ByteLoop);
    return result;
}

// Pieces of markup the generated texts are made of: mostly what passes in
// blocks, with everything that must stop a block among it.
std::string piece(std::mt19937& random) {
    static const std::vector<std::string> pieces = {
        "<item>",
        "</item>",
        "<item>7</item>",
        "<item>123</item>",
        "0123456789abcdef",
        "text",
        ">",
        "<",
        "/",
        "</",
        "<a/>",
        "<a/<b>",
        "<>",
        "</>",
        "<<",
        "<a/b>",
        " ",
        "\r\n",
        "\t",
        "<e x=\"1\">",
        "<e x='2' y=\"3\"/>",
        "<p:q xmlns:p=\"urn:p\" p:id=\"_1\">",
        " n=\"\"",
        "<!-- c -->",
        "<!--x-- y>",
        "<?pi a?>",
        "<?a?b>",
        "<![CDATA[<x a='1'>]]>",
        "<!DOCTYPE d [<!ENTITY e 'v'>]>",
        "&lt;",
        "&#65;",
        "&",
        "&#-2;",
        "\"",
        "'",
        "=",
        "\xC3\xA9",
        "\xE2\x82\xAC",
        "\xE0\x80<",
        "\xEF\xBB\xBF",
        "]]>",
        "-->",
        "%",
        "!",
        "?",
        "<e v=x>",
        "<![CDATA[x]]>",
        "<![CDATA[ ]]>",
        "]",
        "</a]]>",
        "</a ]]>",
        "</a]]",
        "]>",
        // Runs of names and values longer than a vector, ended by each byte
        // that ends them, and start tags as writers space them (or not).
        "<VormCommonPrivate:ByteArrayResponse xmlns:VormCommonPrivate=\"http://www.kavorm.invalid/a/b/c.xsd\">",
        " SOAP-ENC:arrayType=\"xsd:unsignedByte[16]\"",
        " a:href=\"#_1\" ref='_2' q:id=\"_3\"",
        "<a b='x'c=\"y\"d='z'/>",
        "<a b = 'x' >",
        "<a\tb=\t\"x\"\r\n/>",
        "< a>",
        "<a / >",
        "<a/ x>",
        "</a >",
        "</a\n>",
        "</a/>",
        "<a b='x>y/z=w \"'>",
        "<a:b.c-d_e>",
        "<a b='&amp;'>",
        "<a b='<'>",
        "<a b&c='1'>",
        "<a b<c='1'>",
        "<a b='1' =\"2\">",
        "<a b=x c='1'>",
        "<n\xC3\xA9 \xC3\xA9='1' a='\xC3\xA9'>",
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>",
        "<?xml\tversion='1.0'\r\nencoding='latin1'?>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
        "<!-- a - b -- c -->",
        "<!-- a very long comment, longer than one vector of bytes -->",
        "text that runs on for longer than a vector of sixteen bytes",
    };
    std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> run(0, 3);
    // Item runs long enough to fill blocks, now and then.
    if (run(random) == 0) {
        std::string items;
        std::uniform_int_distribution<int> length(1, 40), value(0, 99999);
        for (int i = length(random); i > 0; --i)
            items += "<item>" + std::to_string(value(random)) + "</item>";
        return items;
    }
    return pieces[pick(random)];
}

std::string text(std::mt19937& random) {
    std::uniform_int_distribution<int> pieces(0, 60);
    std::string t;
    for (int i = pieces(random); i > 0; --i)
        t += piece(random);
    return t;
}

std::vector<Scan> blockScans() {
    std::vector<Scan> scans;
    for (Scan s : {Scan::Bytes, Scan::Sse2, Scan::Avx2}) {
        const Scan before = markup::scanInUse();
        if (markup::useScan(s))
            scans.push_back(s);
        markup::useScan(before);
    }
    return scans;
}

class BlockScans : public ::testing::Test {
  protected:
    void TearDown() override { markup::useScan(best_); }
    const Scan best_ = markup::scanInUse();
};

TEST_F(BlockScans, CountAsTheByteLoopWholeAndInPieces) {
    std::mt19937 random(20261218);
    const std::vector<Scan> scans = blockScans();
    ASSERT_FALSE(scans.empty());
    for (int n = 0; n < 3000; ++n) {
        const std::string t = text(random);
        const Counted reference = count(Scan::ByteLoop, t, {});
        std::uniform_int_distribution<size_t> pieceSize(1, 200);
        for (Scan s : scans) {
            ASSERT_EQ(count(s, t, {}), reference) << "scan " << int(s) << " on text " << n << ": " << t;
            std::vector<size_t> cuts;
            for (size_t at = pieceSize(random); at < t.size(); at += pieceSize(random))
                cuts.push_back(at);
            ASSERT_EQ(count(s, t, cuts), reference) << "scan " << int(s) << " in pieces, text " << n << ": " << t;
        }
    }
}

TEST_F(BlockScans, CountAsTheByteLoopCutAtEveryOffset) {
    std::mt19937 random(7);
    const std::vector<Scan> scans = blockScans();
    for (int n = 0; n < 20; ++n) {
        const std::string t = text(random);
        const Counted reference = count(Scan::ByteLoop, t, {});
        for (Scan s : scans)
            for (size_t at = 1; at < t.size(); ++at)
                ASSERT_EQ(count(s, t, {at}), reference) << "scan " << int(s) << " cut at " << at << ": " << t;
    }
}

// The block rules themselves, on texts of one and two blocks: what must
// stop a pass stops it wherever it stands.
TEST_F(BlockScans, StopAtWhatTheyCannotPass) {
    const std::string items = [] {
        std::string s;
        while (s.size() < 256)
            s += "<item>42</item>";
        return s;
    }();
    const std::vector<std::string> stoppers = {" ", "<a b='1'>", "&", "!", "?", "\xC3\xA9", "<<", "<a/<", "%", "\""};
    for (Scan s : blockScans()) {
        ASSERT_TRUE(markup::useScan(s));
        // All but the last block's tail after its last ">".
        const size_t all = markup::quietPrefix(reinterpret_cast<const unsigned char*>(items.data()), items.size());
        EXPECT_GT(all, items.size() - 64 - 15) << int(s);
        EXPECT_EQ(items[all - 1], '>') << int(s);
        for (const std::string& stop : stoppers) {
            for (size_t at = 0; at < 130; at += 13) {
                const std::string t = items.substr(0, at) + stop + items.substr(at);
                const size_t passed = markup::quietPrefix(reinterpret_cast<const unsigned char*>(t.data()), t.size());
                EXPECT_LE(passed, at) << int(s) << " passed " << passed << " over '" << stop << "' at " << at;
            }
        }
    }
}

// An XML declaration naming a Latin encoding makes the runtime read bytes
// from 0x80 as they come, unless a start tag came before it: blocks passed
// before it count as a start tag only the ones they hold, as the byte loop
// does (end tags and text are none).
TEST_F(BlockScans, LeaveTheEncodingAsTheByteLoopBeforeTheFirstTag) {
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
    // A lead byte before "<": Latin text only (else refused at the "<").
    const std::string latinText = "<t>\xE0\x80<u/></t>" + std::string(64, 'z');
    const auto repeated = [](const std::string& s, size_t n) {
        std::string out;
        for (size_t i = 0; i < n; ++i)
            out += s;
        return out;
    };
    struct Case {
        std::string before;
        bool latin;
    };
    const std::vector<Case> cases = {
        {"x", true},
        {repeated("</a>", 16), true},
        {repeated("text", 16), true},
        {repeated("<a>", 22), false},
        {repeated("</a>", 15) + "<a/>", false},
    };
    for (Scan s : blockScans()) {
        for (const Case& c : cases) {
            const std::string t = c.before + declaration + latinText;
            const Counted reference = count(Scan::ByteLoop, t, {});
            EXPECT_EQ(reference.refused, !c.latin) << c.before;
            if (!c.latin) {
                EXPECT_EQ(reference.at, c.before.size() + declaration.size() + 5) << c.before;
            }
            EXPECT_EQ(count(s, t, {}), reference) << "scan " << int(s) << " after " << c.before;
        }
    }
}

// Each run (text, a tag's name, an attribute's name, a quoted value, an end
// tag's name, an instruction, a comment) ended by each byte that ends it or
// that it must not pass, after 0 to 40 bytes of the run (across the 16-byte
// steps and the last, overlapping one): the same count as the byte loop,
// whole and cut at every offset.
TEST_F(BlockScans, EndRunsWhereTheByteLoopDoes) {
    struct Run {
        std::string before, filler;
        std::vector<std::string> ends;
    };
    const std::vector<std::string> tail = {"/>", "\"/>", "'/>", "><b c='1'/></a>", " d=\"2\"/>", "-->", "?>"};
    const std::vector<Run> runs = {
        {"<a>",
         "t",
         {"<", "</a>", "&amp;", "&#-2;", "<!-- -->", "<?pi?>", "<![CDATA[x]]>", "<!x a='1'>", "<%x a='1'%>", "< b>",
          "<\xC3\xA9>", "\xC3\xA9", "\xE0\x80<b>", "]"}},
        {"<", "n", {">", " ", "/", "<", "&", "=", "\t", "\xC3\xA9", "\xE0\x80<"}},
        {"<a ",
         "n",
         {"=\"1\"", "='1'", " =\"1\"", ">", "/", " ", "<", "&", "\xC3\xA9=\"1\"", "\xE0\x80=\"1\"", ":id=\"1\""}},
        {"<a b=\"", "v", {"\"", "'", "<", "&", "&quot;", ">", "/", "=", "\xC3\xA9", "\xE0\x80\""}},
        {"<a b='", "v", {"'", "\"", "<", "&", "\xC3\xA9", "\xE0\x80'"}},
        {"<a b=", "", {"\"1\"", " '1'", "x", "<", "&"}},
        {"<a></", "n", {">", " >", "/>", "<", "&", "\xC3\xA9>", "\xE0\x80>"}},
        {"<?", "i", {"?>", "?", "?b>", " encoding=\"latin1\"?>", "\xC3\xA9?>", "\xE0\x80?>", ">"}},
        // An instruction in a value, or before it: read on from there.
        {"<a b=\"<?", "i", {"?>x\" c='1' d='2'/>", "?>\"", "?x>\" e='3'"}},
        {"<a b=<?", "i", {"?>\"1\" c='2'/>", "?>x c='2'/>"}},
        {"<!--", "c", {"-->", "--", "- ", "-", "\xC3\xA9-->", "\xE0\x80-->"}},
    };
    const std::vector<Scan> scans = blockScans();
    for (const Run& run : runs) {
        for (size_t length = 0; length <= 40; ++length) {
            for (const std::string& end : run.ends) {
                for (const std::string& after : tail) {
                    std::string filler;
                    for (size_t i = 0; i < length && !run.filler.empty(); ++i)
                        filler += static_cast<char>(run.filler[0] + i % 3);
                    const std::string t = run.before + filler + end + after;
                    const Counted reference = count(Scan::ByteLoop, t, {});
                    for (Scan s : scans) {
                        ASSERT_EQ(count(s, t, {}), reference) << "scan " << int(s) << ": " << t;
                        for (size_t at = 1; at < t.size(); ++at)
                            ASSERT_EQ(count(s, t, {at}), reference)
                                << "scan " << int(s) << " cut at " << at << ": " << t;
                    }
                }
            }
        }
    }
}

// After CDATA in content the literal readers begun in it stay (a literal
// read of the runtime could have begun there): the blocks pass with them,
// "]" stopping the blocks, as long as each reader stands in text.
TEST_F(BlockScans, PassAgainAfterCdata) {
    std::string items;
    while (items.size() < 4096)
        items += "<item>" + std::to_string(items.size() % 1000) + "</item>";
    for (Scan s : blockScans()) {
        for (const std::string cdata :
             {"<![CDATA[x]]>", "<![CDATA[ ]]>", "<a><![CDATA[<b c='1'>]]></a>", "<a><![CDATA[x]]></a>\n<b>t</b>"}) {
            const std::string t = "<r>" + cdata + items + "</r>";
            ASSERT_TRUE(markup::useScan(s));
            markup::Reading reading;
            markup::AttributeNames names;
            EXPECT_EQ(reading.follow(reinterpret_cast<const unsigned char*>(t.data()), t.size(), names), t.size());
            EXPECT_GT(reading.blockBytes(), items.size() - 128) << "scan " << int(s) << " after " << cdata;
            EXPECT_EQ(count(s, t, {}), count(Scan::ByteLoop, t, {})) << int(s) << " after " << cdata;
            // An end tag's name that would close the CDATA the runtime is
            // still in is refused, in blocks as by the byte loop.
            const std::string closing = "<r>" + cdata + items + "</item]]>" + items;
            EXPECT_EQ(count(s, closing, {}), count(Scan::ByteLoop, closing, {})) << int(s) << " after " << cdata;
        }
    }
}

std::vector<size_t> receivesOf(size_t size, size_t piece) {
    std::vector<size_t> cuts;
    for (size_t at = piece; at < size; at += piece)
        cuts.push_back(at);
    return cuts;
}

TEST_F(BlockScans, CountTheRepliesAndSeedsAsTheByteLoop) {
    const auto texts = repliesAndSeeds();
    ASSERT_GT(texts.size(), 100u);
    const std::vector<Scan> scans = blockScans();
    for (const auto& [name, t] : texts) {
        const Counted reference = count(Scan::ByteLoop, t, {});
        for (Scan s : scans) {
            ASSERT_EQ(count(s, t, {}), reference) << "scan " << int(s) << ": " << name;
            for (size_t piece : {1, 5, 23, 64})
                ASSERT_EQ(count(s, t, receivesOf(t.size(), piece)), reference)
                    << "scan " << int(s) << " in receives of " << piece << ": " << name;
            // Cut at every offset (the longest replies in steps, to keep the
            // run short).
            const size_t step = t.size() > 4096 ? t.size() / 1024 : 1;
            for (size_t at = 1; at < t.size(); at += step)
                ASSERT_EQ(count(s, t, {at}), reference) << "scan " << int(s) << " cut at " << at << ": " << name;
        }
    }
}

// The blocks of a receive that ends where readable memory ends: no scan
// loads a byte past the last received one.
TEST_F(BlockScans, LoadNoBytePastTheReceivedBytes) {
    std::mt19937 random(64);
    std::vector<std::string> texts;
    std::string items;
    while (items.size() < 600)
        items += "<item>" + std::to_string(items.size() % 1000) + "</item>";
    texts.push_back(items);
    texts.push_back(std::string(600, 'a'));
    // Runs that go on to the last byte received.
    texts.push_back(reply(0, 0, {1, 2, 3}));
    const std::string run(300, 'r');
    for (const char* before : {"<a>", "<", "</", "<a ", "<a b=\"", "<a b='", "<?xml ", "<!-- "})
        texts.push_back(before + run);
    for (int i = 0; i < 20; ++i)
        texts.push_back(text(random).substr(0, 600));
    for (Scan s : blockScans()) {
        for (const std::string& t : texts) {
            for (size_t n = 0; n <= t.size(); ++n) {
                const std::string received = t.substr(0, n);
                BytesBeforeAGuardPage bytes(received);
                ASSERT_NE(bytes.begin(), nullptr);
                ASSERT_TRUE(markup::useScan(s));
                const size_t passed = markup::quietPrefix(bytes.begin(), n);
                EXPECT_LE(passed, n);
                markup::AttributeNames counter;
                counter.take(reinterpret_cast<const char*>(bytes.begin()), n);
                markup::useScan(Scan::ByteLoop);
                markup::AttributeNames reference;
                reference.take(reinterpret_cast<const char*>(bytes.begin()), n);
                EXPECT_EQ(counter.followed(), reference.followed()) << int(s) << " " << n << ": " << received;
                EXPECT_EQ(counter.count(), reference.count()) << int(s) << " " << n << ": " << received;
            }
        }
    }
}

}  // namespace
}  // namespace kavorm::test
