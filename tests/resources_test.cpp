// Every call releases what it used: no descriptor survives a read, whatever
// its outcome.
#include "fake_module.h"
#include "messages.h"
#include "read_target.h"

#include <dirent.h>
#include <gtest/gtest.h>

namespace kavorm::test {
namespace {

int openDescriptors() {
    int count = 0;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return -1;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    closedir(dir);
    return count;
}

ModuleScript scriptFor(int round) {
    ModuleScript s;
    switch (round % 5) {
    case 0: s.reply = reply(0, 0, {1, 2, 0}); break;
    case 1: s.reply = http("HTTP/1.1 200 OK", "Connection: close\r\n", reply(0, 0, {1})); break;
    case 2: s.reply = fault("SOAP-ENV:Server"); break;
    case 3: s.answer = false; break;
    default: s.reply = "HTTP/1.1 404 Not Found\r\n\r\n"; s.closeAfterReply = true; break;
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
    int before = openDescriptors();
    for (int round = 0; round < 100; ++round) {
        FakeModule module(scriptFor(round));
        call.host = module.host();
        target->read(call);
    }
    call.host = "127.0.0.1:" + std::to_string(closedPort());
    target->read(call);
    EXPECT_EQ(openDescriptors(), before);
}

}  // namespace
}  // namespace kavorm::test
