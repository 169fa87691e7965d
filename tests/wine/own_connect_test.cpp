// The read's own connect on Windows (exchange::openSocketsDirectly) against
// the runtime's, under Wine: kavorm-connect-probe.exe (tests/wine/windows/)
// connects a context set up as the read's both ways in one process, its own
// first, before anything has started WinSock. For a module that accepts, a
// port that refuses and each answer of the name lookup, both leave the
// same code, error number, fault report and socket, and the socket is
// blocking with the read's socket options.
#include <gtest/gtest.h>

#include <unistd.h>

#include <map>
#include <sstream>
#include <string>

#include "support/dns_stub.h"
#include "support/loopback.h"
#include "wine/wine_session.h"

namespace kavorm::test::wine {
namespace {

constexpr int kSocketBufferSize = 65536;
constexpr const char* kConnectDetail = "connect failed in tcp_connect()";

enum class Module { Accepting, Refusing, Named };

struct ConnectCase {
    const char* name;
    Module module;
    int errnum;        // the error number both leave (for Named, the one the lookup fails with)
    const char* text;  // in the fault report: the string (lookups) or the detail
};
void PrintTo(const ConnectCase& c, std::ostream* os) { *os << c.name; }

// WinSock's error numbers.
constexpr int kWsaConnectionRefused = 10061;
constexpr int kWsaHostNotFound = 11001, kWsaTryAgain = 11002, kWsaNoRecovery = 11003, kWsaNoData = 11004;

const ConnectCase kCases[] = {
    {"Accepted", Module::Accepting, 0, ""},
    {"Refused", Module::Refusing, kWsaConnectionRefused, kConnectDetail},
    {"HostNotFound", Module::Named, kWsaHostNotFound, "\"Host not found\""},
    {"TryAgain", Module::Named, kWsaTryAgain, "\"Try Again\""},
    {"NoRecovery", Module::Named, kWsaNoRecovery, "\"No Recovery\""},
    {"NoData", Module::Named, kWsaNoData, "\"No Data\""},
    {"NoErrorNumber", Module::Named, 0, "\"TCP/UDP IP error 0\""},
    {"UnknownErrorNumber", Module::Named, 99, "\"TCP/UDP IP error 99\""},
};

// The probe's "WAY.KEY=VALUE" lines, by way ("own", "runtime") and key.
std::map<std::string, std::map<std::string, std::string>> parse(const std::string& out) {
    std::map<std::string, std::map<std::string, std::string>> ways;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const size_t dot = line.find('.'), equals = line.find('=');
        if (dot != std::string::npos && equals != std::string::npos && dot < equals)
            ways[line.substr(0, dot)][line.substr(dot + 1, equals - dot - 1)] = line.substr(equals + 1);
    }
    return ways;
}

std::string report(const std::map<std::string, std::string>& way) {
    const auto hex = way.find("report");
    if (hex == way.end())
        return "";
    const auto bytes = host_protocol::fromHex(hex->second);
    return bytes ? std::string(bytes->begin(), bytes->end()) : "not hexadecimal";
}

class OwnConnect : public ::testing::TestWithParam<ConnectCase> {};

TEST_P(OwnConnect, LeavesWhatTheRuntimesLeaves) {
    ASSERT_NE(wineSetup(), nullptr);
    const ConnectCase& c = GetParam();
    const LoopbackSocket module = loopbackSocket(c.module == Module::Accepting ? 8 : -1);
    const std::string endpoint =
        c.module == Module::Named ? "module.example:5555" : "127.0.0.1:" + std::to_string(module.port);
    const std::string lookup = c.module == Module::Named ? std::to_string(c.errnum) : "-";
    const ProgramRun run = runWindowsProgram(KAVORM_WINE_CONNECT_PROBE, {endpoint, lookup});
    close(module.fd);
    ASSERT_EQ(run.exitCode, 0) << run.err;

    auto ways = parse(run.out);
    const auto& own = ways["own"];
    const auto& runtime = ways["runtime"];
    ASSERT_FALSE(own.empty()) << run.out << run.err;
    EXPECT_EQ(own, runtime) << "own report:\n" << report(own) << "runtime report:\n" << report(runtime);
    const bool accepted = c.module == Module::Accepting;
    EXPECT_EQ(own.at("rc"), accepted ? "0" : "28");  // SOAP_TCP_ERROR
    EXPECT_EQ(own.at("errnum"), std::to_string(c.errnum));
    EXPECT_EQ(own.at("open"), accepted ? "1" : "0");
    if (accepted) {
        EXPECT_EQ(own.at("sndbuf"), std::to_string(kSocketBufferSize));
        EXPECT_EQ(own.at("rcvbuf"), std::to_string(kSocketBufferSize));
        EXPECT_NE(own.at("nodelay"), "0");
        EXPECT_EQ(own.at("blocking"), "1");
        EXPECT_EQ(report(own), "");
    } else {
        const std::string text = report(own);
        EXPECT_NE(text.find(c.text), std::string::npos) << text;
        EXPECT_NE(text.find(c.module == Module::Named ? kLookupDetail : kConnectDetail), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Wine, OwnConnect, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace kavorm::test::wine
