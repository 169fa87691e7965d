// A host name that the name service does not know, on Linux: the native host
// program runs in a mount namespace of its own whose /etc/resolv.conf names
// only a name server of the test's own on loopback (and /etc/nsswitch.conf
// only DNS), so the machine's resolver is never asked.
#include "dns_stub.h"
#include "private_mounts.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace kavorm::test {
namespace {

constexpr const char* kUnknownHost = "module.kavorm.invalid";

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs argv with standard output and error into files of `dir`.
ProgramRun runProgram(const std::vector<std::string>& argv, const std::filesystem::path& dir) {
    ProgramRun run;
    const auto outPath = dir / "stdout", errPath = dir / "stderr";
    pid_t pid = fork();
    if (pid == 0) {
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    if (pid > 0)
        waitpid(pid, &run.status, 0);
    run.out = slurp(outPath);
    run.err = slurp(errPath);
    return run;
}

struct LookupCase {
    const char* name;
    int rcode;       // the name server's answer
    int failure;     // the getaddrinfo failure it gives
    int stubHost;    // the name server's address 127.53.82.<stubHost>, one per case
};

void PrintTo(const LookupCase& c, std::ostream* os) { *os << c.name; }

class HostLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(HostLookup, ReportsTheResolversFailure) {
    const LookupCase& c = GetParam();
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: a mount namespace and UDP port 53 on loopback";
    if (const std::string why = privateMountNamespaceUnavailable("/usr/bin/unshare"); !why.empty())
        GTEST_SKIP() << "no private mount namespace: " << why;
    const std::string stubAddress = "127.53.82." + std::to_string(c.stubHost);
    DnsStub stub(c.rcode);
    if (!stub.start(stubAddress))
        GTEST_SKIP() << stub.why();

    const auto dir = std::filesystem::path(KAVORM_TEST_WORK_DIR) / ("lookup-" + std::to_string(getpid()) + "-" + c.name);
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "resolv.conf") << "nameserver " << stubAddress << "\noptions attempts:1 timeout:2\n";
    std::ofstream(dir / "nsswitch.conf") << "hosts: dns\n";
    ProgramRun run = runProgram({"/usr/bin/unshare", "--mount", "--propagation", "private", "/bin/sh", "-c",
                          "mount --bind \"$1\" /etc/resolv.conf && mount --bind \"$2\" /etc/nsswitch.conf && "
                          "shift 2 && exec \"$@\"",
                          "sh", (dir / "resolv.conf").string(), (dir / "nsswitch.conf").string(), KAVORM_NATIVE_HOST,
                          "--dll", KAVORM_SHARED_LIBRARY,
                          "--result", (dir / "result").string(), "read", kUnknownHost, "6162", "4", "aa"},
                         dir);

    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.err;
    EXPECT_NE(slurp(dir / "result").find("rc=-1"), std::string::npos);
    EXPECT_EQ(run.out, "connection impossible\n");
    EXPECT_EQ(run.err, std::string("Error 28 fault: SOAP-ENV:Client [no subcode]\n\"") + gai_strerror(c.failure) +
                           "\"\nDetail: getaddrinfo failed in tcp_connect()\n");
    EXPECT_TRUE(stub.wasAsked(kUnknownHost)) << "the lookup did not reach the test's own name server";
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Linux, HostLookup,
                         ::testing::Values(LookupCase{"NoSuchName", 3, EAI_NONAME, 1},
                                           LookupCase{"ServerFailure", 2, EAI_AGAIN, 2}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace kavorm::test
