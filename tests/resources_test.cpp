// Every call releases what it used: no descriptor survives a read, whatever
// its outcome.
#include "support/fake_module.h"
#include "support/messages.h"
#include "support/process.h"
#include "targets/read_target.h"

#include "KavormCommonPrivate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace kavorm::test {
namespace {

// The remainder of the round number picks how the call ends, so the 100 rounds below meet each of
// the five scripts 20 times.
ModuleScript scriptFor(int round) {
    ModuleScript s;
    switch (round % 5) {
    case 0: s.reply = reply(0, 0, {1, 2, 0}); break;
    case 1: s.reply = http("HTTP/1.1 200 OK", "Connection: close\r\n", reply(0, 0, {1})); break;
    case 2: s.reply = fault("SOAP-ENV:Server"); break;
    case 3: s.answer = false; break;
    default:
        s.reply = "HTTP/1.1 404 Not Found\r\n\r\n";
        s.closeAfterReply = true;
        break;
    }
    return s;
}

TEST(Resources, NoDescriptorOutlivesACall) {
    auto target = makeInProcessTarget();
    ReadCall call;
    call.key = "k";
    // One warm-up round opens whatever the process keeps open anyway.
    {
        FakeModule module(scriptFor(0));
        call.host = module.host();
        target->read(call);
    }
    // Counted only after the warm-up module has gone out of scope, so nothing that module held is
    // part of the baseline.
    int before = openDescriptors();
    for (int round = 0; round < 100; ++round) {
        // The module lives for one round only; being destroyed before the final count, it cannot
        // hide or imitate a descriptor left by the call.
        FakeModule module(scriptFor(round));
        call.host = module.host();
        target->read(call);
    }
    // One more outcome that no script can give: a call to a port where no module is waiting.
    call.host = "127.0.0.1:" + std::to_string(closedPort());
    target->read(call);
    EXPECT_EQ(openDescriptors(), before);
}

// Calls on different threads share nothing but the standard streams: each
// gets its own value.
TEST(Resources, ConcurrentCallsEachGetTheirOwnValue) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 25;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int round = 0; round < kRounds; ++round) {
                // Tags run from 65 to 72 and rounds from 0 to 24, so the pair of bytes differs for
                // every call; a value from another thread or an earlier round is noticed.
                int tag = 'A' + t;
                FakeModule module({reply(0, 0, {tag, round, 0})});
                char value[4] = {};
                int rc = kavormcommonprivateGetConfigurationValue(module.host().c_str(), "k", value, 3);
                if (rc != 0 || value[0] != tag || value[1] != static_cast<char>(round))
                    ++wrong;
            }
        });
    }
    // Every thread must be joined before the count is read, and before the vector goes, since
    // destroying a joinable thread ends the process.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace kavorm::test
