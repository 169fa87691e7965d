// Repeated configuration-value reads against a module on loopback: the cost
// of one read and whether memory and descriptors stay flat over many.
//
//   kavorm-read-loop [COUNT]     (default 10000)
//
// Prints the resident set size and the open descriptors after the first
// round, after a tenth of the rounds and at the end, and the time per read.
#include "support/fake_module.h"
#include "support/messages.h"
#include "support/process.h"

#include "KavormCommonPrivate.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using namespace kavorm::test;

long residentKiB() {
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE) / 1024;
}

ModuleScript scriptFor(int round) {
    ModuleScript s;
    switch (round % 4) {
    case 0: s.reply = reply(0, 0, {49, 50, 51, 0}); break;
    case 1: s.reply = http("HTTP/1.1 200 OK", "Connection: close\r\n", reply(0, 0, {1, 0})); break;
    case 2: s.reply = fault("SOAP-ENV:Server"); break;
    default: s.reply = reply(3, 2, {}); break;
    }
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    char value[64];
    auto start = std::chrono::steady_clock::now();
    // The library writes its diagnostic lines to standard output; keep them
    // out of the report.
    std::FILE* sink = std::freopen("/dev/null", "w", stdout);
    (void)sink;
    for (int round = 0; round < count; ++round) {
        FakeModule module(scriptFor(round));
        kavormcommonprivateGetConfigurationValue(module.host().c_str(), "key", value, sizeof value);
        if (round == 0 || round + 1 == count / 10 || round + 1 == count)
            std::fprintf(stderr, "after %6d reads: resident %6ld KiB, open descriptors %d\n", round + 1, residentKiB(),
                         openDescriptors());
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "%d reads in %.2f s: %.1f us per read (fake module thread included)\n", count, seconds,
                 seconds * 1e6 / count);
    return 0;
}
