// The opt-in time limits of KAVORM_TIMEOUT_MS on every target: a receive
// that runs out of time is the end of input, a connect that runs out of
// time a failed connect; unset, 0 or not a number, nothing is bounded.
#include "loopback.h"
#include "messages.h"
#include "read_cases.h"
#include "read_target.h"
#include "time_limits.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>

namespace kavorm::test {
namespace {

const char kVariable[] = "KAVORM_TIMEOUT_MS";

// A loopback listener whose accept queue is full: the kernel leaves every
// further connect pending, as a module that is up but overloaded does.
class FullBacklog {
  public:
    FullBacklog() {
        const LoopbackSocket listener = loopbackSocket(0);
        listener_ = listener.fd;
        port_ = listener.port;
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(port_);
        // Connect until one connect stays pending; that one is given up, the
        // completed ones keep the queue full.
        for (int i = 0; i < 16; ++i) {
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (fd < 0)
                throw std::runtime_error("socket");
            connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, 200) == 0) {
                close(fd);
                return;
            }
            fillers_.push_back(fd);
        }
        throw std::runtime_error("the accept queue never filled");
    }
    ~FullBacklog() {
        for (int fd : fillers_)
            close(fd);
        close(listener_);
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

  private:
    int listener_ = -1;
    uint16_t port_ = 0;
    std::vector<int> fillers_;
};

std::string report(const std::string& faultString, const std::string& detail) {
    return "Error 28 fault: SOAP-ENV:Client [no subcode]\n\"" + faultString + "\"\nDetail: " + detail + "\n";
}

ModuleScript silent() {
    ModuleScript s;  // takes the request, never answers, keeps the connection up
    return s;
}

ModuleScript delayed(int delayMs, size_t pieceSize = 0) {
    ModuleScript s;
    s.reply = reply(0, 0, {49, 50, 0});
    s.delayMs = delayMs;
    s.pieceSize = pieceSize;
    return s;
}

struct LimitCase {
    std::string name;
    const char* limit;  // KAVORM_TIMEOUT_MS; null leaves it unset
    ModuleScript script;
    int rc;
    std::string out;
    std::vector<int> copied;
};
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

const std::vector<LimitCase>& limitCases() {
    // clang-format off
    static const std::vector<LimitCase> cases = {
        {"SilentModuleIsEndOfInput", "300", silent(), -11, callError(-1), {}},
        // A reply later than the limit is not read, also when it comes
        // before a second wait of the limit would end.
        {"LateReplyIsEndOfInput", "250", delayed(400), -11, callError(-1), {}},
        {"ReplyWithinTheLimit", "3000", delayed(300), 0, "", {49, 50, 0}},
        // Each receive is bounded, not the whole reply: ten pieces 100 ms apart.
        {"SlowReplyWithinEachReceive", "400", delayed(100, 80), 0, "", {49, 50, 0}},
        // Nothing that is not a positive number of milliseconds sets a limit.
        {"UnsetWaits", nullptr, delayed(300), 0, "", {49, 50, 0}},
        {"ZeroWaits", "0", delayed(300), 0, "", {49, 50, 0}},
        {"EmptyWaits", "", delayed(300), 0, "", {49, 50, 0}},
        {"NegativeWaits", "-5", delayed(300), 0, "", {49, 50, 0}},
        {"TextWaits", "fast", delayed(300), 0, "", {49, 50, 0}},
    };
    // clang-format on
    return cases;
}

using Param = std::tuple<std::string, LimitCase>;

class ReceiveLimit : public ::testing::TestWithParam<Param> {};

TEST_P(ReceiveLimit, BoundsEachReceive) {
    const auto& [targetName, c] = GetParam();
    ReadTarget* t = readTarget(targetName);
    if (!t)
        GTEST_SKIP() << targetName << " target not configured for this run";
    FakeModule module(c.script);
    ReadCall call;
    call.host = module.host();
    call.key = "ab";
    call.valueSize = 16;
    if (c.limit)
        call.environment = {{kVariable, c.limit}};
    ReadOutcome outcome = t->read(call);

    EXPECT_EQ(outcome.rc, c.rc);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, "");
    std::vector<unsigned char> expected(16, 0xAA);
    for (size_t i = 0; i < c.copied.size(); ++i)
        expected[i] = static_cast<unsigned char>(c.copied[i]);
    EXPECT_EQ(outcome.value, expected);
    EXPECT_TRUE(module.clientClosed());
}

INSTANTIATE_TEST_SUITE_P(TimeLimits, ReceiveLimit,
                         ::testing::Combine(::testing::Values("InProcess", "Wine"), ::testing::ValuesIn(limitCases())),
                         [](const ::testing::TestParamInfo<Param>& p) {
                             return std::get<0>(p.param) + "_" + std::get<1>(p.param).name;
                         });

class ConnectLimit : public ::testing::TestWithParam<std::string> {};

TEST_P(ConnectLimit, AConnectThatRunsOutOfTimeIsAFailedConnect) {
    ReadTarget* t = readTarget(GetParam());
    if (!t)
        GTEST_SKIP() << GetParam() << " target not configured for this run";
    FullBacklog module;
    ReadCall call;
    call.host = module.host();
    call.key = "ab";
    call.valueSize = 4;
    call.environment = {{kVariable, "300"}};
    ReadOutcome outcome = t->read(call);

    EXPECT_EQ(outcome.rc, -1);
    EXPECT_EQ(outcome.out, "connection impossible\n");
    EXPECT_EQ(outcome.err, report("Operation interrupted or timed out", "connect failed in tcp_connect()"));
    EXPECT_EQ(outcome.value, std::vector<unsigned char>(4, 0xAA));
}

TEST_P(ConnectLimit, ARefusedConnectReportsTheSameWithALimit) {
    ReadTarget* t = readTarget(GetParam());
    if (!t)
        GTEST_SKIP() << GetParam() << " target not configured for this run";
    ReadCall call;
    call.host = "127.0.0.1:" + std::to_string(closedPort());
    call.key = "ab";
    ReadOutcome unbounded = t->read(call);
    // On Windows the refusal is found when the limit ends (the runtime's wait
    // does not watch for it); the limit leaves the refusal time to arrive.
    call.environment = {{kVariable, "1500"}};
    ReadOutcome bounded = t->read(call);

    EXPECT_EQ(unbounded.rc, -1);
    EXPECT_EQ(bounded.rc, -1);
    EXPECT_EQ(bounded.out, unbounded.out);
    EXPECT_EQ(bounded.err, unbounded.err);
    EXPECT_NE(bounded.err.find("Detail: connect failed in tcp_connect()"), std::string::npos) << bounded.err;
}

INSTANTIATE_TEST_SUITE_P(TimeLimits, ConnectLimit, ::testing::Values("InProcess", "Wine"),
                         [](const auto& p) { return p.param; });

// A module that takes the connection and never reads: once the socket
// buffers are full, the send of a large request waits, and the limit ends
// it as the end of input. (In process only: the key is too long for the
// host program's command line.)
TEST(SendLimit, ASendThatCannotGoOnIsTheEndOfInput) {
    // Connections complete in the queue; none is ever accepted.
    const LoopbackSocket listener = loopbackSocket(4);
    ReadCall call;
    call.host = "127.0.0.1:" + std::to_string(listener.port);
    call.key = std::string(1 << 20, 'k');  // a request of about 15 MB
    call.environment = {{kVariable, "300"}};
    ReadOutcome outcome = makeInProcessTarget()->read(call);
    close(listener.fd);

    EXPECT_EQ(outcome.rc, -11);
    EXPECT_EQ(outcome.out, callError(-1));
    EXPECT_EQ(outcome.err, "");
}

// The variable's text and the runtime's units: negative timeouts count
// microseconds, positive ones seconds.
struct UnitCase {
    const char* text;
    long milliseconds;
    int runtime;
};

TEST(TimeLimitUnits, MillisecondsInTheRuntimesUnits) {
    // clang-format off
    const UnitCase cases[] = {
        {nullptr, 0, 0},
        {"", 0, 0},
        {"0", 0, 0},
        {"1", 1, -1000},
        {"500", 500, -500000},
        {"2147483", 2147483, -2147483000},   // the largest limit in microseconds
        {"2147484", 2147484, 2148},          // then whole seconds, rounded up
        {"2147483647", INT_MAX, 2147484},
        {"99999999999999999999", INT_MAX, 2147484},  // capped, not wrapped
        {"-5", 0, 0},
        {"+5", 0, 0},
        {" 5", 0, 0},
        {"5ms", 0, 0},
        {"0x10", 0, 0},
    };
    // clang-format on
    for (const UnitCase& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(unset)");
        long ms = time_limits::parseMilliseconds(c.text);
        EXPECT_EQ(ms, c.milliseconds);
        EXPECT_EQ(time_limits::runtimeTimeout(ms), c.runtime);
    }
}

}  // namespace
}  // namespace kavorm::test
