// KAVORM_MAX_REPLY_BYTES: one limit on all the memory a reply makes the read
// hold and on the bytes it receives, 64 MiB when unset; past it the read
// fails with out of memory. In process and in the DLL under Wine.
#include "fake_module.h"
#include "messages.h"
#include "read_cases.h"
#include "read_target.h"
#include "reply_memory.h"

#include <gtest/gtest.h>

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
        {"UnreadableLimitIsTheDefault",
         "1MiB",
         [] { return bodyAround(replyElement(okChildren("<extra>" + std::string(kTwoMiB, ' ') + "</extra>"))); },
         0,
         {1, 2}},
        {"ZeroIsTheDefault",
         "0",
         [] { return bodyAround(replyElement(okChildren("<extra>" + std::string(kTwoMiB, ' ') + "</extra>"))); },
         0,
         {1, 2}},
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
    std::unique_ptr<ReadTarget> target = targetName == "InProcess" ? makeInProcessTarget() : makeWineTarget();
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

struct ParseCase {
    const char* text;
    size_t limit;
};

TEST(ReplyMemoryLimit, ReadsTheVariable) {
    // clang-format off
    const ParseCase cases[] = {
        {nullptr, memory::kDefaultLimit},
        {"", memory::kDefaultLimit},
        {"0", memory::kDefaultLimit},
        {"12", 12},
        {"1048576", 1048576},
        {"-5", memory::kDefaultLimit},
        {"64M", memory::kDefaultLimit},
        {" 12", memory::kDefaultLimit},
        {"99999999999999999999999999", static_cast<size_t>(-1)},
    };
    // clang-format on
    for (const ParseCase& c : cases)
        EXPECT_EQ(memory::parseLimit(c.text), c.limit) << (c.text ? c.text : "(null)");
}

}  // namespace
}  // namespace kavorm::test
