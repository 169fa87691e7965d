// The attribute-name counter where the names' bytes outgrow what it holds in
// place (NameBytes::kInlineBytes) and move to a block of their own: counted
// there as in place, the names kept before the move found again after it,
// whole and in pieces, whatever the hashes; and copies of a counter that
// holds such a block going on apart from the original.
#include "service/limits.h"
#include "service/scanners/attribute_names.h"
#include "service/scanners/name_bytes.h"
#include "support/attribute_tags.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace kavorm::test {
namespace {

constexpr size_t kKept = limits::kMaxAttributeNameLength;  // the bytes of a name the runtime keeps
constexpr size_t kInPlace = markup::NameBytes::kInlineBytes;

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What the counter made of the bytes: the names, or where it refused them.
struct Counted {
    bool refused;
    size_t at;  // bytes followed before the refusal (all when none)
    size_t names;
    bool operator==(const Counted& o) const { return refused == o.refused && at == o.at && names == o.names; }
};

std::ostream& operator<<(std::ostream& os, const Counted& c) {
    return os << (c.refused ? "refused at " + std::to_string(c.at) : "accepted") << ", " << c.names << " names";
}

// What the count must be: the distinct names by their first kKept bytes,
// refused at the end of the first name past the limit.
Counted expected(const std::vector<std::string>& names, const AttributeTag& tag) {
    std::set<std::string> distinct;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string kept = names[i].substr(0, kKept);
        if (!distinct.count(kept) && distinct.size() == limits::kMaxAttributeNames)
            return {true, tag.ends[i], distinct.size()};
        distinct.insert(kept);
    }
    return {false, tag.text.size(), distinct.size()};
}

// The counter's reading of `text` cut at `cuts`, its names compared by
// `hashBits` of their hash.
Counted count(const std::string& text, const std::vector<size_t>& cuts, unsigned hashBits) {
    markup::AttributeNames counter;
    counter.keepHashBits(hashBits);
    size_t from = 0;
    std::vector<size_t> ends = cuts;
    ends.push_back(text.size());
    for (size_t end : ends) {
        if (!counter.take(text.data() + from, end - from))
            return {true, from + counter.followed(), counter.count()};
        from = end;
    }
    return {false, text.size(), counter.count()};
}

std::vector<size_t> pieces(size_t size, size_t piece) {
    std::vector<size_t> cuts;
    for (size_t at = piece; at < size; at += piece)
        cuts.push_back(at);
    return cuts;
}

// The first name whose bytes no longer fit in place.
size_t firstMoved(const std::vector<std::string>& names) {
    std::set<std::string> distinct;
    size_t bytes = 0;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string kept = names[i].substr(0, kKept);
        if (distinct.insert(kept).second && (bytes += kept.size()) > kInPlace)
            return i;
    }
    return names.size();
}

struct BlockCase {
    std::string name;
    std::vector<std::string> names;
    bool moves;  // the names outgrow the place
};

void PrintTo(const BlockCase& c, std::ostream* os) { *os << c.name; }

const std::vector<BlockCase>& blockCases() {
    const std::vector<std::string> filling = lateNames(kInPlace / 256, 256);  // exactly the bytes in place
    const std::vector<std::string> longest = lateNames(limits::kMaxAttributeNames, kKept);
    std::vector<std::string> longer = longest;  // the same names for the runtime, which keeps their first bytes
    for (std::string& name : longer)
        name += "zz";
    const std::vector<std::string> shortNames = lateNames(200, 4, 's');
    std::vector<std::string> fewLong(longest.begin(), longest.begin() + 56);
    // clang-format off
    static const std::vector<BlockCase> table = {
        {"FillingThePlaceExactly", filling + filling, false},
        {"OneByteMore", filling + std::vector<std::string>{"x"} + filling + std::vector<std::string>{"x"}, true},
        // The most the names of a reply can take: the limit's names of the
        // most bytes kept, differing at their last byte; the same again,
        // and past the bytes kept (the same names for the runtime).
        {"LongestNamesAtTheLimit", longest + longest + longer, true},
        {"LongestNamesOnePastTheLimit", longest + std::vector<std::string>{lateName(999, kKept, 'm')} + longest, true},
        {"ShortNamesThenLong", shortNames + fewLong + shortNames + fewLong, true},
        {"ShortNamesThenLongOnePastTheLimit", shortNames + fewLong + shortNames + std::vector<std::string>{"t"}, true},
    };
    // clang-format on
    return table;
}

class NamesOutgrowingThePlace : public ::testing::TestWithParam<BlockCase> {};

TEST_P(NamesOutgrowingThePlace, CountAsTheDistinctNames) {
    const BlockCase& c = GetParam();
    const AttributeTag tag = tagWith(c.names);
    ASSERT_EQ(firstMoved(c.names) < c.names.size(), c.moves);
    const Counted want = expected(c.names, tag);
    // Whole, in pieces, and cut in and around the first name that does not
    // fit in place.
    std::vector<std::vector<size_t>> cutSets = {
        {}, pieces(tag.text.size(), 1), pieces(tag.text.size(), 7), pieces(tag.text.size(), kInPlace - 3)};
    if (c.moves) {
        const size_t moved = firstMoved(c.names);
        const size_t end = tag.ends[moved], begin = end - c.names[moved].size();
        for (size_t at : {begin - 1, begin, begin + 1, (begin + end) / 2, end - 1, end, end + 1, end + 3})
            cutSets.push_back({at});
    }
    for (unsigned bits : {64u, 3u}) {
        for (const std::vector<size_t>& cuts : cutSets) {
            ASSERT_EQ(count(tag.text, cuts, bits), want)
                << bits << " hash bits, " << cuts.size() << " cuts from " << (cuts.empty() ? 0 : cuts.front());
        }
    }
    // Every name compared with every other of its length by its bytes.
    EXPECT_EQ(count(tag.text, {}, 0), want) << "no hash bits";
}

INSTANTIATE_TEST_SUITE_P(Cases, NamesOutgrowingThePlace, ::testing::ValuesIn(blockCases()),
                         [](const ::testing::TestParamInfo<BlockCase>& p) { return p.param.name; });

// A copy of a counter, made or assigned, goes on as the counter would, apart
// from it: the original, a copy and an assigned copy of a counter that holds
// its names in a block each read other new names in turn and then repeat
// them, and the copies read on after the original has ended; an assignment
// over a counter with a block of its own, and a counter in place assigned
// over one with a block, count as fresh counters do.
TEST(CounterCopies, GoOnApartFromTheOriginal) {
    const std::vector<std::string> head = lateNames(3, kKept);  // past the place
    const AttributeTag headTag = tagWith(head);
    ASSERT_GT(3 * kKept, kInPlace);
    std::vector<AttributeTag> tails, repeats;
    for (char fill : {'a', 'b', 'c'}) {
        const std::vector<std::string> own = lateNames(40, 300, fill);
        tails.push_back(tagWith(own));
        repeats.push_back(tagWith(own + head));
    }
    const size_t wanted = head.size() + 40;

    std::optional<markup::AttributeNames> original(std::in_place);
    ASSERT_TRUE(original->take(headTag.text.data(), headTag.text.size()));
    markup::AttributeNames copy(*original);
    markup::AttributeNames assigned;
    const AttributeTag other = tagWith(lateNames(5, kKept, 'o'));
    ASSERT_TRUE(assigned.take(other.text.data(), other.text.size()));
    assigned = *original;
    markup::AttributeNames* counters[] = {&*original, &copy, &assigned};
    for (size_t k = 0; k < 3; ++k)
        ASSERT_TRUE(counters[k]->take(tails[k].text.data(), tails[k].text.size())) << k;
    for (size_t k = 0; k < 3; ++k) {
        ASSERT_TRUE(counters[k]->take(repeats[k].text.data(), repeats[k].text.size())) << k;
        EXPECT_EQ(counters[k]->count(), wanted) << k;
    }
    original.reset();
    for (markup::AttributeNames* c : {&copy, &assigned}) {
        ASSERT_TRUE(c->take(repeats[0].text.data(), repeats[0].text.size()));
        EXPECT_EQ(c->count(), wanted + 40);
    }

    markup::AttributeNames inPlace;
    const AttributeTag few = tagWith({"p", "q"});
    ASSERT_TRUE(inPlace.take(few.text.data(), few.text.size()));
    copy = inPlace;
    markup::AttributeNames& same = assigned;
    assigned = same;
    ASSERT_TRUE(copy.take(headTag.text.data(), headTag.text.size()));
    EXPECT_EQ(copy.count(), head.size() + 2);
    ASSERT_TRUE(assigned.take(headTag.text.data(), headTag.text.size()));
    EXPECT_EQ(assigned.count(), wanted + 40);
}

}  // namespace
}  // namespace kavorm::test
