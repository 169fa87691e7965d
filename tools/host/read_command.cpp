#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "commands.h"
#include "exports.h"
#include "host_protocol.h"
#include "stack_thread.h"

namespace kavorm::host {
namespace {

namespace protocol = host_protocol;

constexpr std::size_t kGuardBytes = 16;

// Makes one read and reports it under the result keys named by `key`.
template <typename Key>
int makeRead(const Module& module, ResultSink& results, const protocol::ReadRequest& read, Key key) {
    void* address = read.byOrdinal ? module.byOrdinal(kReadOrdinal) : module.byName(kReadName);
    if (address == nullptr) {
        results.put(key("error"), "export unresolved");
        return kExitMissingExport;
    }

    const std::size_t bufferBytes = read.bufferBytes >= 0
                                        ? static_cast<std::size_t>(read.bufferBytes)
                                        : static_cast<std::size_t>(read.valueSize > 0 ? read.valueSize : 0);
    // The buffer is followed by guard bytes of another pattern, so that a
    // write past its end shows (and even an empty buffer has an address).
    const unsigned char guard = static_cast<unsigned char>(~read.fill);
    std::vector<unsigned char> storage(bufferBytes + kGuardBytes, guard);
    std::fill(storage.begin(), storage.begin() + static_cast<std::ptrdiff_t>(bufferBytes), read.fill);

    struct Call {
        ReadFn fn;
        const protocol::ReadRequest& read;
        char* value;
        int rc;
    } call{as<ReadFn>(address), read, read.nullValue ? nullptr : reinterpret_cast<char*>(storage.data()), 0};
    auto run = [](void* p) {
        auto* c = static_cast<Call*>(p);
        c->rc = c->fn(c->read.host ? c->read.host->c_str() : nullptr, c->read.key ? c->read.key->c_str() : nullptr,
                      c->value, c->read.valueSize);
    };
    std::size_t stackUsed = 0;
    if (!read.stackBytes) {
        run(&call);
    } else if (!runOnStack(read.stackBytes, run, &call, stackUsed)) {
        results.put(key("error"), "no thread of that stack size");
        return kExitUsage;
    }
    const int rc = call.rc;
    std::fflush(stdout);
    std::fflush(stderr);

    const bool guardIntact = std::all_of(storage.begin() + static_cast<std::ptrdiff_t>(bufferBytes), storage.end(),
                                         [guard](unsigned char b) { return b == guard; });
    results.put(key(protocol::kReturnCode), std::to_string(rc));
    results.put(key(protocol::kValue), protocol::toHex(storage.data(), bufferBytes));
    results.put(key(protocol::kGuard), guardIntact ? protocol::kGuardIntact : protocol::kGuardOverwritten);
    if (read.stackBytes)
        results.put(key(protocol::kStackUsed), std::to_string(stackUsed));
    return kExitOk;
}

}  // namespace

// Results: "rc=<return code>", "value=<the whole buffer in hex>" and
// "guard=intact|overwritten" (whether the bytes just past the buffer were
// written), written once standard output and standard error are flushed;
// with "stack=N" the call runs on a thread of an N-byte stack, and
// "stack-used=<bytes>" says how much of it the call used.
int runRead(const Module& module, ResultSink& results, const std::vector<std::string>& args) {
    protocol::ReadRequest read;
    if (!protocol::fromArguments(args, read)) {
        std::fprintf(stderr, "usage: %s\n", protocol::kReadUsage);
        return kExitUsage;
    }
    return makeRead(module, results, read, [](const char* key) { return std::string(key); });
}

// The reads of FILE one after another, read i's results under "rc.i",
// "value.i", "guard.i"; after each, kReadEnd on standard output and standard
// error. A malformed line ends the command before any read is made.
int runReads(const Module& module, ResultSink& results, const std::vector<std::string>& args) {
    std::vector<protocol::ReadRequest> reads;
    std::ifstream file(args.size() == 1 ? args[0] : std::string(), std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "usage: %s (a readable FILE)\n", protocol::kReadsUsage);
        return kExitUsage;
    }
    for (std::string line; std::getline(file, line);) {
        if (line.empty())
            continue;
        protocol::ReadRequest read;
        if (!protocol::fromArguments(protocol::splitLine(line), read)) {
            std::fprintf(stderr, "line %zu: usage: %s\n", reads.size() + 1, protocol::kReadUsage);
            return kExitUsage;
        }
        reads.push_back(read);
    }
    for (std::size_t i = 0; i < reads.size(); ++i) {
        const int code =
            makeRead(module, results, reads[i], [i](const char* key) { return protocol::readKey(key, i); });
        std::fwrite(protocol::kReadEnd, 1, std::strlen(protocol::kReadEnd), stdout);
        std::fwrite(protocol::kReadEnd, 1, std::strlen(protocol::kReadEnd), stderr);
        std::fflush(stdout);
        std::fflush(stderr);
        if (code != kExitOk)
            return code;
    }
    return kExitOk;
}

}  // namespace kavorm::host
