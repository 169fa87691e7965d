// The run-time settings never fail open: blanks around a value are ignored,
// and a value that cannot be read as the setting's number refuses the call
// with one line on standard error, before any connection; no such value
// removes or weakens a limit. In process and in the DLL under Wine.
#include "support/fake_module.h"
#include "support/messages.h"
#include "targets/read_cases.h"
#include "targets/read_target.h"
#include "settings.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace kavorm::test {
namespace {

const char kTimeout[] = "KAVORM_TIMEOUT_MS";
const char kMemory[] = "KAVORM_MAX_REPLY_BYTES";

// What the module does: answers at once, never answers (a time limit shows),
// or answers with 2 MiB of skipped text (a memory limit of 1 MiB shows).
enum class Module { Answers, Silent, Large };

ModuleScript scriptFor(Module m) {
    ModuleScript s;
    if (m == Module::Answers)
        s.reply = reply(0, 0, {49, 50});
    if (m == Module::Large)
        s.reply = bodyAround(replyElement(status(0, 0) + byteArray({49, 50}) + "<extra>" +
                                          std::string(size_t{2} << 20, ' ') + "</extra>"));
    return s;
}

std::string refusal(const std::string& variable, const std::string& value, const std::string& what,
                    const std::string& least) {
    return variable + "=\"" + value + "\" is not " + what + " from " + least + " to 2147483647: the call is refused\n";
}
std::string timeoutRefusal(const std::string& value) {
    return refusal(kTimeout, value, "a number of milliseconds", "0");
}
std::string memoryRefusal(const std::string& value) { return refusal(kMemory, value, "a number of bytes", "1"); }

struct SettingCase {
    std::string name;
    const char* variable;
    std::string value;
    Module module;
    int rc;  // -1: refused before any connection, with `err` on standard error
    std::string err;
};
void PrintTo(const SettingCase& c, std::ostream* os) { *os << c.name; }

// clang-format off
const SettingCase kCases[] = {
    // Blanks around a value: the limit holds.
    {"TimeoutWithBlanks", kTimeout, " 300 ", Module::Silent, -11, ""},
    {"TimeoutWithTabAndLineEnd", kTimeout, "\t300\r\n", Module::Silent, -11, ""},
    {"TimeoutWithPlus", kTimeout, "+300", Module::Silent, -11, ""},
    {"TimeoutLargest", kTimeout, "2147483647", Module::Answers, 0, ""},
    {"MemoryWithBlanks", kMemory, "1048576 ", Module::Large, 10, ""},
    {"MemoryWithPlus", kMemory, "+1048576", Module::Large, 10, ""},
    {"MemoryLargest", kMemory, "2147483647", Module::Large, 0, ""},
    {"MemoryBlankIsTheDefault", kMemory, "  ", Module::Large, 0, ""},
    // Values that cannot be read refuse the call.
    {"TimeoutWithUnit", kTimeout, "1000ms", Module::Answers, -1, timeoutRefusal("1000ms")},
    {"TimeoutInSeconds", kTimeout, "5s", Module::Answers, -1, timeoutRefusal("5s")},
    {"TimeoutText", kTimeout, "abc", Module::Answers, -1, timeoutRefusal("abc")},
    {"TimeoutNegative", kTimeout, "-5", Module::Answers, -1, timeoutRefusal("-5")},
    {"TimeoutExponent", kTimeout, "1e3", Module::Answers, -1, timeoutRefusal("1e3")},
    {"TimeoutHexadecimal", kTimeout, "0x10", Module::Answers, -1, timeoutRefusal("0x10")},
    {"TimeoutBlankInside", kTimeout, "1 000", Module::Answers, -1, timeoutRefusal("1 000")},
    {"TimeoutPastTheLargest", kTimeout, "2147483648", Module::Answers, -1, timeoutRefusal("2147483648")},
    {"TimeoutHuge", kTimeout, "99999999999999999999999", Module::Answers, -1,
     timeoutRefusal("99999999999999999999999")},
    {"MemoryExponent", kMemory, "1e6", Module::Answers, -1, memoryRefusal("1e6")},
    {"MemoryWithUnit", kMemory, "1MiB", Module::Answers, -1, memoryRefusal("1MiB")},
    {"MemoryZero", kMemory, "0", Module::Answers, -1, memoryRefusal("0")},
    {"MemoryHuge", kMemory, "99999999999999999999999", Module::Answers, -1, memoryRefusal("99999999999999999999999")},
    {"MemorySignOnly", kMemory, "+", Module::Answers, -1, memoryRefusal("+")},
};
// clang-format on

using Param = std::tuple<std::string, SettingCase>;

class Setting : public ::testing::TestWithParam<Param> {};

TEST_P(Setting, NeverFailsOpen) {
    const auto& [targetName, c] = GetParam();
    ReadTarget* t = readTarget(targetName);
    if (!t)
        GTEST_SKIP() << targetName << " target not configured for this run";
    FakeModule module(scriptFor(c.module));
    ReadCall call;
    call.host = module.host();
    call.key = "k";
    call.valueSize = 2;
    call.environment = {{c.variable, c.value}};
    ReadOutcome outcome = t->read(call);

    EXPECT_EQ(outcome.rc, c.rc);
    EXPECT_EQ(outcome.err, c.err);
    switch (c.rc) {
    case -1:
        EXPECT_EQ(outcome.out, "connection impossible\n");
        EXPECT_FALSE(module.accepted());
        break;
    case -11:
        // The limit of 300 ms held; the silent module would wait 5 s.
        EXPECT_EQ(outcome.out, callError(-1));
        EXPECT_LE(module.heldMs(), 300 + 2000);
        break;
    case 10: EXPECT_EQ(outcome.out, callError(20)); break;
    default: EXPECT_EQ(outcome.out, ""); EXPECT_EQ(outcome.value, (std::vector<unsigned char>{49, 50}));
    }
}

INSTANTIATE_TEST_SUITE_P(Settings, Setting,
                         ::testing::Combine(::testing::Values("InProcess", "Wine"), ::testing::ValuesIn(kCases)),
                         [](const ::testing::TestParamInfo<Param>& p) {
                             return std::get<0>(p.param) + "_" + std::get<1>(p.param).name;
                         });

// The text of a setting's number, with the least value each setting takes.
TEST(SettingNumber, ReadsOnlyWholeNumbersInRange) {
    using Reading = settings::Number::Reading;
    // clang-format off
    const struct { const char* text; unsigned least; Reading reading; std::uint64_t value; } cases[] = {
        {nullptr, 0, Reading::Unset, 0},
        {"", 0, Reading::Unset, 0},
        {" \t\r\n\v\f", 0, Reading::Unset, 0},
        {"0", 0, Reading::Value, 0},
        {"0", 1, Reading::Unreadable, 0},
        {"+0", 0, Reading::Value, 0},
        {"007", 0, Reading::Value, 7},
        {" 12\n", 0, Reading::Value, 12},
        {"+12", 1, Reading::Value, 12},
        {"2147483647", 1, Reading::Value, 2147483647},
        {"2147483648", 1, Reading::Unreadable, 0},
        {"18446744073709551617", 0, Reading::Unreadable, 0},  // wraps 64 bits to 1
        {"+", 0, Reading::Unreadable, 0},
        {"++1", 0, Reading::Unreadable, 0},
        {"-0", 0, Reading::Unreadable, 0},
        {"1.5", 0, Reading::Unreadable, 0},
        {"1_000", 0, Reading::Unreadable, 0},
        {"12 13", 0, Reading::Unreadable, 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(unset)");
        const settings::Number n = settings::parseNumber(c.text, c.least);
        EXPECT_EQ(n.reading, c.reading);
        if (c.reading == Reading::Value) {
            EXPECT_EQ(n.value, c.value);
        }
    }
}

// The settings' variables taken from the environment in one pass: for each,
// what getenv gives, from entries in any order among others.
TEST(SettingsEnvironment, TakesWhatGetenvGives) {
    using V = settings::Variable;
    struct Case {
        const char* name;
        std::vector<const char*> entries;
        const char* memory;  // the value expected of each variable, null for unset
        const char* timeout;
        const char* base;
    };
    // clang-format off
    const Case cases[] = {
        {"Empty", {}, nullptr, nullptr, nullptr},
        {"AllAmongOthers", {"PATH=/bin", "KAVORM_TIMEOUT_MS=300", "HOME=/", "KAVORM_SERVICE_URI_BASE=http://b/",
                            "KAVORM_MAX_REPLY_BYTES=4096", "LANG=C"}, "4096", "300", "http://b/"},
        {"LongerNameFirst", {"KAVORM_TIMEOUT_MS_OLD=1", "KAVORM_TIMEOUT_MSX=2", "KAVORM_TIMEOUT_MS=3"},
         nullptr, "3", nullptr},
        {"ShorterName", {"KAVORM_TIMEOUT_M=1", "KAVORM_MAX_REPLY=2", "KAVORM_=3", "KAVORM=4"}, nullptr, nullptr, nullptr},
        {"NoEqualsSign", {"KAVORM_TIMEOUT_MS", "KAVORM_MAX_REPLY_BYTES"}, nullptr, nullptr, nullptr},
        {"FirstOfTwoEntries", {"KAVORM_TIMEOUT_MS=1", "KAVORM_TIMEOUT_MS=2"}, nullptr, "1", nullptr},
        {"EmptyValues", {"KAVORM_TIMEOUT_MS=", "KAVORM_MAX_REPLY_BYTES=", "KAVORM_SERVICE_URI_BASE="}, "", "", ""},
        {"OtherLetterCase", {"kavorm_timeout_ms=5", "KAVORM_Timeout_MS=6"}, nullptr, nullptr, nullptr},
        {"EqualsSignInValue", {"KAVORM_SERVICE_URI_BASE=http://b/?a=b", "KAVORM_MAX_REPLY_BYTES==1"}, "=1", nullptr,
         "http://b/?a=b"},
        {"EntryAfterAnEmptyOne", {"", "KAVORM_TIMEOUT_MS=7"}, nullptr, "7", nullptr},
    };
    // clang-format on
    char** const saved = environ;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> texts(c.entries.begin(), c.entries.end());
        std::vector<char*> entries;
        for (std::string& t : texts)
            entries.push_back(t.data());
        entries.push_back(nullptr);
        environ = entries.data();
        const settings::Environment environment;
        const struct {
            V variable;
            const char* expected;
        } expectations[] = {{V::MaxReplyBytes, c.memory}, {V::TimeoutMs, c.timeout}, {V::ServiceUriBase, c.base}};
        for (const auto& e : expectations) {
            SCOPED_TRACE(settings::nameOf(e.variable));
            const char* value = environment.value(e.variable);
            const char* fromGetenv = std::getenv(settings::nameOf(e.variable));
            EXPECT_EQ(value, fromGetenv);  // the same entry's text
            if (e.expected) {
                ASSERT_NE(value, nullptr);
                EXPECT_STREQ(value, e.expected);
            } else {
                EXPECT_EQ(value, nullptr);
            }
        }
        environ = saved;
    }
}
}  // namespace
}  // namespace kavorm::test
