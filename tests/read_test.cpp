// The configuration-value read: every reply case on every target against the
// fake module, and every reader decision from the reply's bytes in memory and
// on the DLL.
#include "targets/memory_read.h"
#include "targets/read_cases.h"
#include "targets/read_target.h"

#include <gtest/gtest.h>

namespace kavorm::test {
namespace {

// The targets this executable runs the tables on: the library in process
// and the 32-bit DLL under Wine, or the 64-bit DLL alone. The reader
// decisions need no connection of the library in process: "Memory" reads
// them from the reply's bytes.
#ifndef KAVORM_READ_TARGETS
#  define KAVORM_READ_TARGETS "InProcess", "Wine"
#  define KAVORM_DECISION_TARGETS "Memory", "Wine"
#endif
#ifndef KAVORM_DECISION_TARGETS
#  define KAVORM_DECISION_TARGETS KAVORM_READ_TARGETS
#endif

using Param = std::tuple<std::string, ReplyCase>;

class ReplyTest : public ::testing::TestWithParam<Param> {};

void expectOutcome(const ReplyCase& c, const ReadOutcome& outcome) {
    EXPECT_EQ(outcome.rc, c.rc);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, "");
    std::vector<unsigned char> expected(outcome.value.size(), 0xAA);
    ASSERT_LE(c.copied.size(), expected.size());
    for (size_t i = 0; i < c.copied.size(); ++i)
        expected[i] = static_cast<unsigned char>(c.copied[i]);
    EXPECT_EQ(outcome.value, expected);
}

void runCase(const std::string& targetName, const ReplyCase& c) {
    ReadCall call;
    call.key = "ab";
    call.valueSize = c.valueSize;
    call.fill = 0xAA;
    call.stackBytes = kReadStackBudget;
    if (targetName == "Memory") {
        expectOutcome(c, readFromBytes(c.script, call));
        return;
    }
    ReadTarget* t = readTarget(targetName);
    if (!t)
        GTEST_SKIP() << targetName << " target not configured for this run";
    FakeModule module(c.script);
    call.host = hostText(c, module.port());
    expectOutcome(c, t->read(call));
    if (c.host && c.rc == -1) {
        EXPECT_FALSE(module.accepted()) << "a refused host text reached the connect";
    } else {
        // Whatever the outcome, the call leaves no connection behind, and it
        // returned without waiting for input the module never sends.
        EXPECT_TRUE(module.clientClosed());
        EXPECT_FALSE(module.heldToLimit()) << "the read waited for more input after the module's whole reply";
    }
}

TEST_P(ReplyTest, ReadsAsTheTableSays) { runCase(std::get<0>(GetParam()), std::get<1>(GetParam())); }

std::string caseName(const ::testing::TestParamInfo<Param>& info) {
    return std::get<0>(info.param) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Replies, ReplyTest,
                         ::testing::Combine(::testing::Values(KAVORM_READ_TARGETS), ::testing::ValuesIn(replyCases())),
                         caseName);
INSTANTIATE_TEST_SUITE_P(ReaderDecisions, ReplyTest,
                         ::testing::Combine(::testing::Values(KAVORM_DECISION_TARGETS),
                                            ::testing::ValuesIn(readerDecisionCases())),
                         caseName);
INSTANTIATE_TEST_SUITE_P(Refusals, ReplyTest,
                         ::testing::Combine(::testing::Values(KAVORM_READ_TARGETS),
                                            ::testing::ValuesIn(refusalCases())),
                         caseName);

}  // namespace
}  // namespace kavorm::test
