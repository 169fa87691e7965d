// How far the blocks of quiet markup pass (quiet_blocks.h), by every scan,
// against the rule itself read byte by byte: whole blocks while no byte
// stops them and no "<" is left open before the next "<", the reading back
// in text after their last ">" or at the end of one that ends outside every
// tag; then the block there as far as it lets, and whole blocks again. The
// texts hold item runs, tags and text longer than a block (the blocks
// passed ending inside a tag or in text without one), and what stops a
// block, from every byte on and before a page that cannot be read.
#include "service/scanners/quiet_blocks.h"
#include "support/guard_page.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kavorm::test {
namespace {

using markup::Scan;

constexpr size_t kBlock = 64;

bool stops(unsigned char c) { return c < 0x27 || c == '?' || c >= 0x80; }

// The whole blocks from `at` on, byte by byte: the last place in text they
// reach (`at` when none), and how far they go.
size_t wholeBlocks(const std::string& t, size_t at) {
    size_t last = at;
    bool open = false;
    for (size_t from = at; t.size() - from >= kBlock; from += kBlock) {
        bool stillOpen = open;
        size_t lastInBlock = 0;  // 0: no place in text in the block
        for (size_t i = from; i < from + kBlock; ++i) {
            const auto c = static_cast<unsigned char>(t[i]);
            if (stops(c) || (c == '<' && stillOpen))
                return last;
            if (c == '<')
                stillOpen = true;
            if (c == '>') {
                stillOpen = false;
                lastInBlock = i + 1;
            }
        }
        open = stillOpen;
        if (!open)
            lastInBlock = from + kBlock;
        if (lastInBlock)
            last = lastInBlock;
    }
    return last;
}

// How far the block at `at` lets the reading pass from text to text: all of
// it when it holds neither a stop nor a "<"; to after its last ">" when every
// byte up to that passes; else up to its first stop or "<".
size_t partBlock(const std::string& t, size_t at) {
    size_t first = kBlock, lastGreater = kBlock;
    for (size_t i = 0; i < kBlock; ++i) {
        const auto c = static_cast<unsigned char>(t[at + i]);
        if (first == kBlock && (stops(c) || c == '<'))
            first = i;
        if (c == '>')
            lastGreater = i;
    }
    if (first == kBlock)
        return kBlock;
    if (lastGreater == kBlock)
        return first;
    bool open = false;
    for (size_t i = 0; i <= lastGreater; ++i) {
        const auto c = static_cast<unsigned char>(t[at + i]);
        if (stops(c) || (c == '<' && open))
            return first;
        open = c == '<' || (open && c != '>');
    }
    return lastGreater + 1;
}

size_t passedByTheRule(const std::string& t) {
    size_t at = 0;
    for (;;) {
        at = wholeBlocks(t, at);
        if (t.size() - at < kBlock)
            return at;
        const size_t pass = partBlock(t, at);
        if (pass == 0)
            return at;
        at += pass;
    }
}

std::vector<Scan> blockScans() {
    std::vector<Scan> scans;
    const Scan before = markup::scanInUse();
    for (Scan s : {Scan::Bytes, Scan::Sse2, Scan::Avx2})
        if (markup::useScan(s))
            scans.push_back(s);
    markup::useScan(before);
    return scans;
}

class QuietBlocks : public ::testing::Test {
  protected:
    void TearDown() override { markup::useScan(best_); }
    const Scan best_ = markup::scanInUse();
};

std::string itemRun(std::mt19937& random, int items) {
    std::uniform_int_distribution<int> value(0, 999);
    std::string s;
    for (int i = 0; i < items; ++i)
        s += "<item>" + std::to_string(value(random)) + "</item>";
    return s;
}

std::string blockText(std::mt19937& random) {
    static const std::vector<std::string> pieces = {
        "<a>", "</a>", ">", "<", "<<", "</", "text", "=", "/", " ", "?", "!", "&", "\"", "\xC3\xA9", "\t", "<a/<",
    };
    std::uniform_int_distribution<int> count(1, 30), kind(0, 9), length(1, 200);
    std::uniform_int_distribution<size_t> pick(0, pieces.size() - 1);
    std::string t;
    for (int i = count(random); i > 0; --i) {
        switch (kind(random)) {
        case 0: t += "<" + std::string(static_cast<size_t>(length(random)), 'n') + ">"; break;   // a long tag
        case 1: t += "<" + std::string(static_cast<size_t>(length(random)), 'n'); break;         // left open
        case 2: t += std::string(static_cast<size_t>(length(random)), 'x'); break;               // long text
        case 3: t += "</" + std::string(static_cast<size_t>(length(random)), 'e') + ">"; break;  // a long end tag
        case 4:
        case 5:
        case 6: t += itemRun(random, length(random) / 8 + 1); break;
        default: t += pieces[pick(random)]; break;
        }
    }
    return t;
}

void expectAsTheRule(const std::string& t, const std::vector<Scan>& scans, const std::string& what) {
    // From every byte on: every place a receive or a run may start the pass.
    for (size_t from = 0; from < t.size(); ++from) {
        const std::string rest = t.substr(from);
        const size_t expected = passedByTheRule(rest);
        for (Scan s : scans) {
            ASSERT_TRUE(markup::useScan(s));
            ASSERT_EQ(markup::quietPrefix(reinterpret_cast<const unsigned char*>(rest.data()), rest.size()), expected)
                << "scan " << int(s) << " from byte " << from << " of " << what << ": " << rest;
        }
    }
}

TEST_F(QuietBlocks, PassAsTheRuleSays) {
    const std::vector<Scan> scans = blockScans();
    ASSERT_FALSE(scans.empty());
    std::mt19937 random(1218);
    for (int n = 0; n < 300; ++n)
        expectAsTheRule(blockText(random), scans, "text " + std::to_string(n));
}

// The blocks passed end where each kind of last block leaves the reading:
// in a tag longer than a block (after the last ">" before it, or at the
// start of the block its "<" stands in), in text without tags, right after
// a ">" or a "<" as a block's last byte.
TEST_F(QuietBlocks, EndWhereTheLastBlockLeavesTheReading) {
    const std::vector<Scan> scans = blockScans();
    std::mt19937 random(64);
    const std::string items = itemRun(random, 30);
    const std::string name(150, 'n');
    for (size_t shift = 0; shift < kBlock; ++shift) {
        const std::string before = items.substr(0, items.size() - shift);
        for (const std::string& after :
             {"<" + name, "<" + name + ">" + items, std::string(200, 'x'), std::string(200, 'x') + "<" + name,
              "<" + name + "<", std::string(63, 'x') + "<" + name, std::string(63, 'x') + ">" + name}) {
            const std::string t = before + after;
            const size_t expected = passedByTheRule(t);
            for (Scan s : scans) {
                ASSERT_TRUE(markup::useScan(s));
                EXPECT_EQ(markup::quietPrefix(reinterpret_cast<const unsigned char*>(t.data()), t.size()), expected)
                    << "scan " << int(s) << ", " << shift << " bytes off: " << t;
            }
        }
    }
}

// Before a page that cannot be read, cut at every byte: no scan loads a
// byte past the last one, and each passes as the rule says.
TEST_F(QuietBlocks, LoadNoBytePastTheEnd) {
    const std::vector<Scan> scans = blockScans();
    std::mt19937 random(5);
    for (int n = 0; n < 6; ++n) {
        const std::string t = blockText(random).substr(0, 700);
        for (size_t end = 0; end <= t.size(); ++end) {
            const std::string cut = t.substr(0, end);
            BytesBeforeAGuardPage bytes(cut);
            ASSERT_NE(bytes.begin(), nullptr);
            const size_t expected = passedByTheRule(cut);
            for (Scan s : scans) {
                ASSERT_TRUE(markup::useScan(s));
                ASSERT_EQ(markup::quietPrefix(bytes.begin(), end), expected) << "scan " << int(s) << ": " << cut;
            }
        }
    }
}

}  // namespace
}  // namespace kavorm::test
