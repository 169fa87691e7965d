// The opt-in time limit of KAVORM_TIMEOUT_MS on every target: it bounds the
// whole call, whatever the module does; a reply that is not complete by then
// ends as the end of input, a connect that runs out of time is a failed
// connect; unset, blank or 0, nothing is bounded.
#include "service/plugins/time_limits.h"
#include "support/loopback.h"
#include "support/messages.h"
#include "targets/read_cases.h"
#include "targets/read_target.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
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

// The start of a reply, then blanks between its items for ever.
ModuleScript endless(int delayMs, size_t pieceSize) {
    ModuleScript s;
    const std::string whole = reply(0, 0, {49, 50, 0});
    s.reply = whole.substr(0, whole.find("<item>"));
    s.delayMs = delayMs;
    s.pieceSize = pieceSize;
    s.endless = true;
    return s;
}

// What a call may take beyond its limit on a loaded machine (the limit runs
// from the call's set-up, so the module sees a little less of it).
constexpr long kSlackMs = 2000;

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
        // The limit holds for the whole reply, not for each receive: ten
        // pieces 100 ms apart, one byte every 900 ms, blanks for ever.
        {"SlowReplyPastTheLimit", "400", delayed(100, 80), -11, callError(-1), {}},
        {"TricklingModule", "1000", delayed(900, 1), -11, callError(-1), {}},
        {"EndlessReply", "1000", endless(10, 100), -11, callError(-1), {}},
        {"EndlessReplyInLargePieces", "300", endless(1, 65536), -11, callError(-1), {}},
        // Unset, blank or 0: no limit.
        {"UnsetWaits", nullptr, delayed(300), 0, "", {49, 50, 0}},
        {"ZeroWaits", "0", delayed(300), 0, "", {49, 50, 0}},
        {"EmptyWaits", "", delayed(300), 0, "", {49, 50, 0}},
        {"BlankWaits", " \t", delayed(300), 0, "", {49, 50, 0}},
    };
    // clang-format on
    return cases;
}

using Param = std::tuple<std::string, LimitCase>;

class TimeLimit : public ::testing::TestWithParam<Param> {};

TEST_P(TimeLimit, BoundsTheWholeCall) {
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
    // The client went away within the limit (a slack aside), however the
    // module sent; a module still sending may see a reset, not a close.
    const long held = module.heldMs();
    EXPECT_GE(held, 0);
    if (c.rc == -11) {
        EXPECT_LE(held, std::stol(c.limit) + kSlackMs);
    }
    if (!c.script.endless) {
        EXPECT_TRUE(module.clientClosed());
    }
}

INSTANTIATE_TEST_SUITE_P(TimeLimits, TimeLimit,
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
    const auto start = std::chrono::steady_clock::now();
    ReadOutcome outcome = makeInProcessTarget()->read(call);
    const auto took = std::chrono::steady_clock::now() - start;
    close(listener.fd);

    EXPECT_EQ(outcome.rc, -11);
    EXPECT_LE(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 300 + kSlackMs);
    EXPECT_EQ(outcome.out, callError(-1));
    EXPECT_EQ(outcome.err, "");
}

// The runtime's units: negative timeouts count microseconds, positive ones
// seconds, rounded up.
TEST(TimeLimitUnits, MillisecondsInTheRuntimesUnits) {
    // clang-format off
    const struct { long long milliseconds; int runtime; } cases[] = {
        {0, 0},
        {1, -1000},
        {500, -500000},
        {2147483, -2147483000},   // the largest limit in microseconds
        {2147484, 2148},          // then whole seconds, rounded up
        {2147483647, 2147484},
        {2147483647000LL, INT_MAX},
        {-5, 0},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(time_limits::runtimeTimeout(c.milliseconds), c.runtime) << c.milliseconds;
}

}  // namespace
}  // namespace kavorm::test
