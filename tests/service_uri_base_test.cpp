// KAVORM_SERVICE_URI_BASE: the service URI base of one read, taken from the
// environment at every call, against a fake module whose service definition
// uses the build's base or another one; in process and in the DLL under Wine.
#include "service/vocabulary/call_namespaces.h"
#include "support/fake_module.h"
#include "support/messages.h"
#include "targets/read_target.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace kavorm::test {
namespace {

const std::string kBuildBase = KAVORM_SERVICE_URI_BASE;
const std::string kOtherBase = "urn:example:module-service:";

// A successful reply of "ok" whose service prefix is bound to `base`'s URI.
std::string replyWithBase(const std::string& base) {
    std::string text = reply(0, 0, {111, 107, 0});
    std::string buildUri = kServiceUri;
    text.replace(text.find(buildUri), buildUri.size(), base + "VormCommonPrivate.xsd");
    return text;
}

// The three service namespace declarations of a request written with `base`.
void expectRequestDeclares(const std::string& request, const std::string& base) {
    for (const char* prefix : {"VormCommon", "VormCommonPrivate", "VormPrivate"}) {
        std::string declaration = std::string("xmlns:") + prefix + "=\"" + base + prefix + ".xsd\"";
        EXPECT_NE(request.find(declaration), std::string::npos) << declaration << " not in\n" << request;
    }
}

struct UriBaseCase {
    std::string name;
    std::optional<std::string> variable;  // nullopt: unset
    std::string moduleBase;               // the base of the module's replies
    int rc;
    std::string out;
    std::string requestBase;  // the base the request declares ("" when nothing is sent)
};

const std::string kTagMismatch = "soap_call_VormCommonPrivate__GetConfigurationValue error : 3\n";
const std::string kLongestBase = "urn:" + std::string(limits::kMaxServiceUriBaseLength - 5, 'b') + ":";

// clang-format off
const UriBaseCase kCases[] = {
    {"UnsetReadsTheBuildBase", std::nullopt, kBuildBase, 0, "", kBuildBase},
    {"EmptyIsUnset", "", kBuildBase, 0, "", kBuildBase},
    {"BlankIsUnset", " \t ", kBuildBase, 0, "", kBuildBase},
    {"BlanksAroundAreIgnored", "  " + kOtherBase + "\t\n", kOtherBase, 0, "", kOtherBase},
    {"SetReadsThatBase", kOtherBase, kOtherBase, 0, "", kOtherBase},
    {"SetToTheLongestBase", kLongestBase, kLongestBase, 0, "", kLongestBase},
    {"UnsetAgainstAnotherBaseIsATagMismatch", std::nullopt, kOtherBase, -7, kTagMismatch, kBuildBase},
    {"SetAgainstTheBuildBaseIsATagMismatch", kOtherBase, kBuildBase, -7, kTagMismatch, kOtherBase},
    {"LongerThanTheLongestIsRefused", kLongestBase + "x", kLongestBase + "x", -1, "connection impossible\n", ""},
};
// clang-format on

void PrintTo(const UriBaseCase& c, std::ostream* os) { *os << c.name; }

// The environment of a call that sets the variable to `value` (nullopt: leaves it unset).
std::vector<std::pair<std::string, std::string>> environmentFor(const std::optional<std::string>& value) {
    if (!value)
        return {};
    return {{vocabulary::kServiceUriBaseVariable, *value}};
}

using Param = std::tuple<std::string, UriBaseCase>;

class ServiceUriBaseTest : public ::testing::TestWithParam<Param> {};

TEST_P(ServiceUriBaseTest, DecidesTheNamespacesOfTheCall) {
    const auto& [targetName, c] = GetParam();
    ReadTarget* target = readTarget(targetName);
    if (!target)
        GTEST_SKIP() << targetName << " target not configured for this run";
    FakeModule module({replyWithBase(c.moduleBase)});
    ReadCall call;
    call.host = module.host();
    call.key = "k";
    call.valueSize = 2;
    call.environment = environmentFor(c.variable);
    ReadOutcome outcome = target->read(call);

    EXPECT_EQ(outcome.rc, c.rc);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, c.rc == -1 ? std::string(vocabulary::kServiceUriBaseVariable) +
                                            " is longer than 1000 characters: the call is refused\n"
                                      : "");
    if (c.rc == 0) {
        EXPECT_EQ(std::string(outcome.value.begin(), outcome.value.end()), "ok");
    }
    if (c.requestBase.empty()) {
        EXPECT_FALSE(module.accepted());
    } else {
        expectRequestDeclares(module.received(), c.requestBase);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ServiceUriBaseTest,
                         ::testing::Combine(::testing::Values("InProcess", "Wine"), ::testing::ValuesIn(kCases)),
                         [](const ::testing::TestParamInfo<Param>& param) {
                             return std::get<0>(param.param) + "_" + std::get<1>(param.param).name;
                         });

// The base of one call does not stay behind for the next in the same
// process: the build's table is not changed by a call that used another base.
TEST(ServiceUriBase, LastsOneCall) {
    std::unique_ptr<ReadTarget> target = makeInProcessTarget();
    for (const std::optional<std::string>& variable :
         {std::optional<std::string>(kOtherBase), std::optional<std::string>(),
          std::optional<std::string>(kOtherBase)}) {
        const std::string base = variable ? *variable : kBuildBase;
        FakeModule module({replyWithBase(base)});
        ReadCall call;
        call.host = module.host();
        call.key = "k";
        call.environment = environmentFor(variable);
        EXPECT_EQ(target->read(call).rc, 0) << "base " << base;
        expectRequestDeclares(module.received(), base);
    }
}

}  // namespace
}  // namespace kavorm::test
