// The exports as a host application reaches them: loaded with LoadLibrary
// under Wine, resolved by name and by ordinal, and called.
#include <gtest/gtest.h>

#include "wine/wine_session.h"

namespace kavorm::test::wine {
namespace {

struct ExportsCase {
    const char* key;       // a result key of "kavorm-host exports"
    const char* expected;  // its value
};

// Call results ("42", TRUE as "1"), and whether the ordinal leads to the
// same function as the name.
// clang-format off
const ExportsCase kExportsCases[] = {
    {"fnKavormCommonPrivate.name", "42"},
    {"fnKavormCommonPrivate.ordinal.2", "42"},
    {"fnKavormCommonPrivate.ordinal.2.address", "same"},
    {"DllMain.name.reason.0", "1"},  // DLL_PROCESS_DETACH
    {"DllMain.name.reason.1", "1"},  // DLL_PROCESS_ATTACH
    {"DllMain.name.reason.2", "1"},  // DLL_THREAD_ATTACH
    {"DllMain.name.reason.3", "1"},  // DLL_THREAD_DETACH
    {"DllMain.ordinal.1.reason.0", "1"},
    {"DllMain.ordinal.1.reason.1", "1"},
    {"DllMain.ordinal.1.reason.2", "1"},
    {"DllMain.ordinal.1.reason.3", "1"},
    {"DllMain.ordinal.1.address", "same"},
    {"kavormcommonprivateGetConfigurationValue.name", "resolved"},
    {"kavormcommonprivateGetConfigurationValue.ordinal.100.address", "same"},
    {"ordinal.3", "unresolved"},
    {"ordinal.99", "unresolved"},
    {"ordinal.101", "unresolved"},
};
// clang-format on

class HostExports : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        ASSERT_NE(wineSetup(), nullptr);
        run_ = new HostRun(runHost({"exports"}));
    }
    static void TearDownTestSuite() {
        delete run_;
        run_ = nullptr;
    }
    static HostRun* run_;
};
HostRun* HostExports::run_ = nullptr;

TEST_F(HostExports, EveryExportResolvesAndAnswers) {
    ASSERT_NE(run_, nullptr);
    EXPECT_EQ(run_->exitCode, 0) << run_->err;
    for (const ExportsCase& c : kExportsCases) {
        const auto found = run_->result.find(c.key);
        ASSERT_NE(found, run_->result.end()) << c.key << " missing from the host's results";
        EXPECT_EQ(found->second, c.expected) << c.key;
    }
}

TEST_F(HostExports, LoadingAndCallingWriteNothing) {
    ASSERT_NE(run_, nullptr);
    EXPECT_EQ(run_->out, "");
    EXPECT_EQ(run_->err, "");
}

}  // namespace
}  // namespace kavorm::test::wine
