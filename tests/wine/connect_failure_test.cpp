// What a failed connect reports under Windows: "connection impossible" on
// standard output and the fault report on standard error, whose string is
// the system's message text (with its line break) for a socket error, or
// the name lookup's own text.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "support/dns_stub.h"
#include "support/loopback.h"
#include "support/private_mounts.h"
#include "wine/wine_session.h"

namespace kavorm::test::wine {
namespace {

constexpr unsigned long kWsaConnectionRefused = 10061;

std::string report(const std::string& faultString, const std::string& detail) {
    return "Error 28 fault: SOAP-ENV:Client [no subcode]\n\"" + faultString + "\"\nDetail: " + detail + "\n";
}

// A loopback TCP port that refuses connections: bound, never listening.
class RefusingPort {
  public:
    RefusingPort() {
        const LoopbackSocket s = loopbackSocket(-1);
        fd_ = s.fd;
        port_ = s.port;
    }
    ~RefusingPort() {
        if (fd_ >= 0)
            close(fd_);
    }
    int port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

std::string systemMessage(unsigned long code) {
    const HostRun run = runHost({"message", std::to_string(code)});
    const auto text = run.result.find("text");
    if (run.exitCode != 0 || text == run.result.end())
        return "";
    const auto bytes = host_protocol::fromHex(text->second);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "";
}

// The read of key "ab" into 4 bytes filled with 0xaa, from `host`.
host_protocol::ReadRequest readOf(const std::string& host) {
    host_protocol::ReadRequest read;
    read.host = host;
    read.key = "ab";
    read.valueSize = 4;
    read.fill = 0xaa;
    return read;
}

struct RefusedCase {
    const char* name;
    bool byOrdinal;  // call the read through its ordinal
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedConnection : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedConnection, ReportsTheSystemTextWithItsLineBreak) {
    ASSERT_NE(wineSetup(), nullptr);
    const std::string refused = systemMessage(kWsaConnectionRefused);
    ASSERT_FALSE(refused.empty()) << "no system message for WSAECONNREFUSED";
    // The system's text ends with a line break, so the closing quote of the
    // report's second line starts a line of its own.
    ASSERT_EQ(refused.back(), '\n');

    RefusingPort port;
    ASSERT_NE(port.port(), 0);
    host_protocol::ReadRequest read = readOf("127.0.0.1:" + std::to_string(port.port()));
    read.byOrdinal = GetParam().byOrdinal;
    const HostRun run = runRead(read);

    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.result.at(host_protocol::kReturnCode), "-1");
    EXPECT_EQ(run.out, "connection impossible\n");
    EXPECT_EQ(run.err, report(refused, "connect failed in tcp_connect()"));
    EXPECT_EQ(run.result.at(host_protocol::kValue), "aaaaaaaa");  // the buffer is left as it was
}

INSTANTIATE_TEST_SUITE_P(Wine, RefusedConnection,
                         ::testing::Values(RefusedCase{"ByName", false}, RefusedCase{"ByOrdinal", true}),
                         [](const auto& param) { return std::string(param.param.name); });

// Host name lookups answered by a name server of the test's own: the host
// program runs in a mount namespace of its own whose /etc/resolv.conf names
// only that server (and /etc/nsswitch.conf only DNS), so the machine's
// resolver is never asked.
constexpr const char* kUnknownHost = "module.kavorm.invalid";

class HostLookup : public ::testing::TestWithParam<LookupFailure> {
  protected:
    void SetUp() override {
        setup_ = wineSetup();
        ASSERT_NE(setup_, nullptr);
        if (setup_->unshare.empty())
            GTEST_SKIP() << "unshare (util-linux) is not installed";
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root: a mount namespace and UDP port 53 on loopback";
        if (const std::string why = privateMountNamespaceUnavailable(setup_->unshare); !why.empty())
            GTEST_SKIP() << "no private mount namespace: " << why;
        stubAddress_ =
            std::string("127.53.") + (setup_->arch == "win64" ? "84." : "83.") + std::to_string(GetParam().stubHost);
        dir_ = std::filesystem::path(setup_->workDir) / ("resolver-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        launcher_ = ownResolverLauncher(setup_->unshare, dir_, stubAddress_, "attempts:1");
    }
    void TearDown() override {
        if (!dir_.empty())
            std::filesystem::remove_all(dir_);
    }

    const std::vector<std::string>& launcher() const { return launcher_; }

    const WineSetup* setup_ = nullptr;
    std::string stubAddress_;
    std::filesystem::path dir_;
    std::vector<std::string> launcher_;
};

TEST_P(HostLookup, ReportsTheLookupFailure) {
    DnsStub stub(GetParam().rcode);
    if (!stub.start(stubAddress_))
        GTEST_SKIP() << stub.why();

    const HostRun run = runRead(readOf(kUnknownHost), launcher());

    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(stub.wasAsked(kUnknownHost)) << "the lookup did not reach the test's name server";
    EXPECT_EQ(run.result.at(host_protocol::kReturnCode), "-1");
    EXPECT_EQ(run.out, "connection impossible\n");
    EXPECT_EQ(run.err, report(GetParam().faultString, kLookupDetail));
    EXPECT_EQ(run.result.at(host_protocol::kValue), "aaaaaaaa");
}

INSTANTIATE_TEST_SUITE_P(Wine, HostLookup, ::testing::ValuesIn(kLookupFailures),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace kavorm::test::wine
