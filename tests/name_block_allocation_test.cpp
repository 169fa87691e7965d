// The attribute-name counter's block (name_bytes.h) through the malloc shim:
// a reply whose names fit in place allocates nothing, the first name past
// the place allocates the block; a block that cannot be had refuses the reply
// at that name, as out of memory, and a copy that cannot have one refuses
// every further byte; starting over clears both. A budget of the block is
// asked for its bytes before it is made and given them back with it.
#include "support/allocation_shim.h"
#include "support/attribute_tags.h"
#include "support/messages.h"

#include "service/limits.h"
#include "service/scanners/attribute_names.h"
#include "service/scanners/name_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavorm::test {
namespace {

constexpr size_t kInPlace = markup::NameBytes::kInlineBytes;

bool take(markup::AttributeNames& counter, const std::string& text) { return counter.take(text.data(), text.size()); }

TEST(NameBlock, MadeOnlyPastThePlace) {
    markup::AttributeNames counter;
    const std::string usual = reply(0, 0, {1, 2, 3}) + fault("SOAP-ENV:Server");
    const AttributeTag filling = tagWith(lateNames(kInPlace / 256, 256, 'f'));  // exactly the bytes in place
    const AttributeTag oneMore = tagWith(lateNames(1, 1, 'x'));

    allocations::arm({});
    const bool usualTaken = take(counter, usual);
    const size_t usualNames = counter.count();
    counter.reset();
    const bool fillingTaken = take(counter, filling.text);
    const allocations::Tally inPlace = allocations::disarm();
    allocations::arm({});
    const bool oneMoreTaken = take(counter, oneMore.text);
    const allocations::Tally moved = allocations::disarm();

    EXPECT_TRUE(usualTaken);
    EXPECT_GT(usualNames, 4u);
    EXPECT_TRUE(fillingTaken);
    EXPECT_TRUE(oneMoreTaken);
    EXPECT_EQ(counter.count(), kInPlace / 256 + 1);
    EXPECT_EQ(inPlace.count, 0u) << "names in place allocated";
    EXPECT_EQ(moved.count, 1u);
    EXPECT_EQ(moved.live, 1u);
}

TEST(NameBlock, NotHadRefusesTheReplyAtTheNameThatNeedsIt) {
    const AttributeTag filling = tagWith(lateNames(kInPlace / 256, 256, 'f'));
    const AttributeTag past = tagWith(lateNames(1, 300, 'x'));
    markup::AttributeNames counter;
    ASSERT_TRUE(take(counter, filling.text));

    allocations::arm({1, true});
    const bool taken = take(counter, past.text);
    const size_t followed = counter.followed();
    const bool takenAfter = take(counter, filling.text);
    const allocations::Tally failed = allocations::disarm();

    EXPECT_FALSE(taken);
    EXPECT_EQ(followed, past.ends.back());
    EXPECT_TRUE(counter.outOfMemory());
    EXPECT_EQ(counter.count(), kInPlace / 256);
    EXPECT_FALSE(takenAfter);
    EXPECT_EQ(failed.failed, 1u);

    // Too many names are refused as before, not as out of memory.
    markup::AttributeNames many;
    EXPECT_FALSE(take(many, tagWith(lateNames(limits::kMaxAttributeNames + 1, 4, 'm')).text));
    EXPECT_FALSE(many.outOfMemory());

    counter.reset();
    EXPECT_FALSE(counter.outOfMemory());
    ASSERT_TRUE(take(counter, filling.text + past.text));
    EXPECT_EQ(counter.count(), kInPlace / 256 + 1);
}

TEST(NameBlock, CopyWithoutABlockOfItsOwnRefusesFurtherBytes) {
    const AttributeTag head = tagWith(lateNames(3, limits::kMaxAttributeNameLength, 'h'));  // past the place
    const AttributeTag tail = tagWith(lateNames(20, 10, 't'));
    markup::AttributeNames original;
    ASSERT_TRUE(take(original, head.text));

    allocations::arm({1, true});
    markup::AttributeNames copy(original);
    markup::AttributeNames assigned;
    assigned = original;
    const allocations::Tally failed = allocations::disarm();

    EXPECT_EQ(failed.failed, 2u);
    for (markup::AttributeNames* c : {&copy, &assigned}) {
        EXPECT_TRUE(c->outOfMemory());
        EXPECT_FALSE(take(*c, tail.text));
        EXPECT_EQ(c->followed(), 0u) << "bytes taken before the refusal";
    }
    ASSERT_TRUE(take(original, tail.text + head.text));
    EXPECT_EQ(original.count(), 23u);
    copy.reset();
    ASSERT_TRUE(take(copy, head.text + tail.text));
    EXPECT_EQ(copy.count(), 23u);
}

// A budget of the block's bytes: what it holds now, how much it lets hold.
struct FakeBudget {
    size_t allowed;
    size_t held = 0;
    size_t refused = 0;
    markup::NameBytes::Budget budget() {
        return {[](void* owner, size_t bytes) {
                    auto* b = static_cast<FakeBudget*>(owner);
                    if (bytes > b->allowed - b->held) {
                        ++b->refused;
                        return false;
                    }
                    b->held += bytes;
                    return true;
                },
                [](void* owner, size_t bytes) { static_cast<FakeBudget*>(owner)->held -= bytes; }, this};
    }
};

TEST(NameBlock, TakesItsBytesFromItsBudget) {
    constexpr size_t kBlock = markup::NameBytes::kCapacity;
    const AttributeTag filling = tagWith(lateNames(kInPlace / 256, 256, 'f'));
    const AttributeTag past = tagWith(lateNames(1, 300, 'x'));

    // Refused by the budget: at the name that needs the block, as out of
    // memory, with nothing allocated.
    FakeBudget small{kBlock - 1};
    markup::AttributeNames refused;
    refused.countBlockAgainst(small.budget());
    ASSERT_TRUE(take(refused, filling.text));
    allocations::arm({});
    const bool refusedTaken = take(refused, past.text);
    const allocations::Tally none = allocations::disarm();
    EXPECT_FALSE(refusedTaken);
    EXPECT_EQ(refused.followed(), past.ends.back());
    EXPECT_TRUE(refused.outOfMemory());
    EXPECT_EQ(none.count, 0u);
    EXPECT_EQ(small.refused, 1u);
    EXPECT_EQ(small.held, 0u);

    // Held while the block is, given back when the names start over and
    // when they end; a copy's block holds nothing of it.
    FakeBudget enough{kBlock};
    {
        markup::AttributeNames counter;
        counter.countBlockAgainst(enough.budget());
        ASSERT_TRUE(take(counter, filling.text));
        EXPECT_EQ(enough.held, 0u);
        ASSERT_TRUE(take(counter, past.text));
        EXPECT_EQ(enough.held, kBlock);
        {
            markup::AttributeNames copy(counter);
            markup::AttributeNames assigned;
            assigned = counter;
            EXPECT_EQ(enough.held, kBlock);
        }
        EXPECT_EQ(enough.held, kBlock);
        counter.reset();
        EXPECT_EQ(enough.held, 0u);
        ASSERT_TRUE(take(counter, filling.text + past.text));
        EXPECT_EQ(enough.held, kBlock);
    }
    EXPECT_EQ(enough.held, 0u);
    EXPECT_EQ(enough.refused, 0u);
}

}  // namespace
}  // namespace kavorm::test
