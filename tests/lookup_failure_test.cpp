// A host name that the name service does not know, on Linux: the native host
// program runs in a mount namespace of its own whose /etc/resolv.conf names
// only a name server of the test's own on loopback (and /etc/nsswitch.conf
// only DNS), so the machine's resolver is never asked.
#include "support/dns_stub.h"
#include "host_protocol.h"
#include "support/private_mounts.h"
#include "support/process.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <utility>
#include <vector>

namespace kavorm::test {
namespace {

constexpr const char* kUnknownHost = "module.kavorm.invalid";

class HostLookup : public ::testing::TestWithParam<LookupFailure> {};

TEST_P(HostLookup, ReportsTheResolversFailure) {
    const LookupFailure& c = GetParam();
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: a mount namespace and UDP port 53 on loopback";
    if (const std::string why = privateMountNamespaceUnavailable("/usr/bin/unshare"); !why.empty())
        GTEST_SKIP() << "no private mount namespace: " << why;
    const std::string stubAddress = "127.53.82." + std::to_string(c.stubHost);
    DnsStub stub(c.rcode);
    if (!stub.start(stubAddress))
        GTEST_SKIP() << stub.why();

    const auto dir =
        std::filesystem::path(KAVORM_TEST_WORK_DIR) / ("lookup-" + std::to_string(getpid()) + "-" + c.name);
    std::filesystem::create_directories(dir);
    host_protocol::ReadRequest read;
    read.host = kUnknownHost;
    read.key = "ab";
    read.valueSize = 4;
    read.fill = 0xaa;
    std::vector<std::string> argv = ownResolverLauncher("/usr/bin/unshare", dir, stubAddress, "attempts:1 timeout:2");
    for (const char* arg : {KAVORM_NATIVE_HOST, "--dll", KAVORM_SHARED_LIBRARY, "--result"})
        argv.push_back(arg);
    argv.push_back((dir / "result").string());
    argv.push_back("read");
    for (std::string& arg : host_protocol::toArguments(read))
        argv.push_back(std::move(arg));
    ProgramOptions options;
    options.dir = dir;
    ProgramRun run = runProgram(argv, options);

    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(readFile(dir / "result").find(std::string(host_protocol::kReturnCode) + "=-1"), std::string::npos);
    EXPECT_EQ(run.out, "connection impossible\n");
    EXPECT_EQ(run.err, std::string("Error 28 fault: SOAP-ENV:Client [no subcode]\n\"") + c.faultString +
                           "\"\nDetail: " + kLookupDetail + "\n");
    EXPECT_TRUE(stub.wasAsked(kUnknownHost)) << "the lookup did not reach the test's own name server";
    std::filesystem::remove_all(dir);
}

// The same failures and texts as under Windows.
INSTANTIATE_TEST_SUITE_P(Linux, HostLookup, ::testing::ValuesIn(kLookupFailures),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kavorm::test
