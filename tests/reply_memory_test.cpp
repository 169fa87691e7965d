// KAVORM_MAX_REPLY_BYTES: one limit on all the memory a reply makes the read
// hold and on the bytes it receives, 64 MiB when unset; past it the read
// fails with out of memory. In process and in the DLL under Wine.
#include "service/plugins/reply_memory.h"
#include "support/fake_module.h"
#include "support/messages.h"
#include "targets/read_cases.h"
#include "targets/read_target.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace kavorm::test {
namespace {

const char kVariable[] = "KAVORM_MAX_REPLY_BYTES";
const std::string kOneMiB = "1048576";
constexpr size_t kTwoMiB = size_t{2} << 20;

std::string manyItems(size_t n) {
    std::string text;
    text.reserve(n * 14);
    for (size_t i = 0; i < n; ++i)
        text += "<item>7</item>";
    return text;
}

std::string okChildren(const std::string& extra) { return status(0, 0) + byteArray({1, 2}) + extra; }

// ` a..a1="" a..a2="" a..a3=""`: names past the bytes the name count keeps in
// place, so that it needs its block of names (512 KiB).
std::string longNames() {
    std::string names;
    for (char last : {'1', '2', '3'})
        names += " " + std::string(2000, 'a') + last + "=\"\"";
    return names;
}

struct LimitCase {
    std::string name;
    std::optional<std::string> limit;  // nullopt: unset
    std::string (*reply)();            // made when the case runs: some replies are large
    int rc;
    std::vector<int> value;  // the bytes copied on success
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

const std::vector<LimitCase>& limitCases() {
    // clang-format off
    static const std::vector<LimitCase> cases = {
        // Held memory: items of an array without declared size, an attribute
        // value, a fault string, a base64 value, each of 2 MiB against 1 MiB.
        {"ItemsWithoutSize",
         kOneMiB,
         [] { return bodyAround(replyElement(status(0, 0) + "<sArray>" + manyItems(kTwoMiB / 14) + "</sArray>")); },
         10,
         {}},
        {"AttributeValue",
         kOneMiB,
         [] { return bodyAround(replyElement(okChildren(""), " note=\"" + std::string(kTwoMiB, 'a') + "\"")); },
         10,
         {}},
        {"FaultString", kOneMiB, [] { return fault("SOAP-ENV:Server", std::string(kTwoMiB, 'f')); }, 10, {}},
        {"Base64Value",
         kOneMiB,
         [] {
             return bodyAround(replyElement(okChildren("")) + "<b xsi:type=\"xsd:base64Binary\">" +
                               std::string(kTwoMiB, 'Q') + "</b>");
         },
         10,
         {}},
        // A declared size allocated at once: few bytes received, 1,000,000 held.
        {"DeclaredSizeHeld",
         "524288",
         [] {
             return bodyAround(
                 replyElement(status(0, 0) +
                              "<sArray xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:unsignedByte[1000000]\">" +
                              manyItems(2) + "</sArray>"));
         },
         10,
         {}},
        // Attribute names that need the name count's block against 256 KiB,
        // few bytes received.
        {"AttributeNameBlock",
         "262144",
         [] { return bodyAround(replyElement(okChildren("<extra" + longNames() + "/>"))); },
         10,
         {}},
        // The same names after the envelope, which the read never needs:
        // the block refused there ends nothing, as a block not had.
        {"AttributeNameBlockAfterTheEnvelope",
         "262144",
         [] { return bodyAround(replyElement(okChildren(""))) + "<extra" + longNames() + "/>"; },
         0,
         {1, 2}},
        // Received bytes: content that is skipped, so nothing of it is held.
        {"SkippedText",
         kOneMiB,
         [] { return bodyAround(replyElement(okChildren("<extra>" + std::string(kTwoMiB, ' ') + "</extra>"))); },
         10,
         {}},
        {"SkippedItems",
         kOneMiB,
         [] { return bodyAround(replyElement(okChildren("<extra>" + manyItems(kTwoMiB / 14) + "</extra>"))); },
         10,
         {}},
        // Within the limit.
        {"WithinTheLimit",
         kOneMiB,
         [] { return bodyAround(replyElement(okChildren("<extra>" + std::string(1000, ' ') + "</extra>"))); },
         0,
         {1, 2}},
        {"DeclaredMillionWithinTheDefault",
         std::nullopt,
         [] {
             return bodyAround(
                 replyElement(status(0, 0) +
                              "<sArray xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:unsignedByte[1000000]\">" +
                              manyItems(1000000) + "</sArray>"));
         },
         0,
         {7, 7}},
        // The default bounds a reply of more than 64 MiB.
        {"PastTheDefault",
         std::nullopt,
         [] {
             return bodyAround(replyElement(okChildren("<extra>" + std::string((size_t{65} << 20), ' ') + "</extra>")));
         },
         10,
         {}},
    };
    // clang-format on
    return cases;
}

using Param = std::tuple<std::string, LimitCase>;

class ReplyMemoryLimit : public ::testing::TestWithParam<Param> {};

TEST_P(ReplyMemoryLimit, FailsPastItWithOutOfMemory) {
    const auto& [targetName, c] = GetParam();
    ReadTarget* target = readTarget(targetName);
    if (!target)
        GTEST_SKIP() << targetName << " target not configured for this run";
    ModuleScript script;
    script.reply = c.reply();
    FakeModule module(script);
    ReadCall call;
    call.host = module.host();
    call.key = "k";
    call.valueSize = 2;
    call.fill = 0xAA;
    if (c.limit)
        call.environment = {{kVariable, *c.limit}};
    ReadOutcome outcome = target->read(call);

    EXPECT_EQ(outcome.rc, c.rc);
    if (c.rc == 10) {
        EXPECT_EQ(outcome.out, callError(20));
        EXPECT_EQ(outcome.value, std::vector<unsigned char>(2, 0xAA));
    } else {
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.value, std::vector<unsigned char>(c.value.begin(), c.value.end()));
    }
    EXPECT_EQ(outcome.err, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplyMemoryLimit,
                         ::testing::Combine(::testing::Values("InProcess", "Wine"), ::testing::ValuesIn(limitCases())),
                         [](const ::testing::TestParamInfo<Param>& param) {
                             return std::get<0>(param.param) + "_" + std::get<1>(param.param).name;
                         });

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#  define KAVORM_OWN_MALLOC 0
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#    define KAVORM_OWN_MALLOC 0
#  endif
#endif
#ifndef KAVORM_OWN_MALLOC
#  define KAVORM_OWN_MALLOC 1
#endif

// The limit counts what malloc really takes for the blocks, its own
// bookkeeping and rounding included, not only the bytes asked for: 640,000
// small blocks made a read hold a third more than its limit. Checked against
// malloc's own figures of the memory in use (the C library's malloc only:
// a sanitizer's has other figures).
TEST(ReplyMemoryLimit, CountsWhatMallocTakes) {
#if KAVORM_OWN_MALLOC
    struct soap soap;
    ASSERT_EQ(memory::install(&soap, size_t{1} << 30), SOAP_OK);
    const size_t sizes[] = {0,
                            1,
                            7,
                            8,
                            9,
                            15,
                            16,
                            17,
                            24,
                            25,
                            31,
                            32,
                            40,
                            48,
                            100,
                            1000,
                            4095,
                            4096,
                            100000,
                            131071,
                            131072,
                            200000,
                            size_t{1} << 20};
    for (size_t size : sizes) {
        SCOPED_TRACE(size);
        const size_t blocks = size < 4096 ? 1000 : 20;
        std::vector<void*> held(blocks);
        // A first round leaves malloc's caches as the measured one finds them.
        for (int round = 0; round < 2; ++round) {
            const struct mallinfo2 before = mallinfo2();
            const size_t countedBefore = memory::held(&soap);
            for (void*& p : held)
                p = kavorm_runtime_malloc(&soap, size);
            const struct mallinfo2 after = mallinfo2();
            const size_t counted = memory::held(&soap) - countedBefore;
            const size_t used = (after.uordblks + after.hblkhd) - (before.uordblks + before.hblkhd);
            for (void* p : held)
                kavorm_runtime_free(&soap, p);
            if (round == 1) {
                EXPECT_GE(counted, used);
            }
        }
    }
    EXPECT_EQ(memory::held(&soap), 0u);
#else
    GTEST_SKIP() << "a sanitizer's malloc keeps other figures";
#endif
}

// A size no block can have is no charge that wraps to a small one.
TEST(ReplyMemoryLimit, NoBlockPastTheAddressSpace) {
    for (size_t size : {static_cast<size_t>(-1), static_cast<size_t>(-1) - 4000, static_cast<size_t>(-1) / 2 * 2})
        EXPECT_EQ(memory::charge(size), 0u) << size;
    struct soap soap;
    ASSERT_EQ(memory::install(&soap, size_t{1} << 30), SOAP_OK);
    EXPECT_EQ(kavorm_runtime_malloc(&soap, static_cast<size_t>(-1) - 8), nullptr);
    EXPECT_EQ(memory::held(&soap), 0u);
}

}  // namespace
}  // namespace kavorm::test
