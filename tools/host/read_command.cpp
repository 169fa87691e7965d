#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "exports.h"
#include "host_protocol.h"

namespace kavorm::host {
namespace {

constexpr std::size_t kGuardBytes = 16;

}  // namespace

// Results: "rc=<return code>", "value=<the whole buffer in hex>" and
// "guard=intact|overwritten" (whether the bytes just past the buffer were
// written), written once standard output and standard error are flushed.
int runRead(const Module& module, ResultSink& results, const std::vector<std::string>& args) {
    namespace protocol = host_protocol;
    protocol::ReadRequest read;
    if (!protocol::fromArguments(args, read)) {
        std::fprintf(stderr, "usage: %s\n", protocol::kReadUsage);
        return kExitUsage;
    }
    void* address = read.byOrdinal ? module.byOrdinal(kReadOrdinal) : module.byName(kReadName);
    if (address == nullptr) {
        results.put("error", "export unresolved");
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

    const int rc =
        as<ReadFn>(address)(read.host ? read.host->c_str() : nullptr, read.key ? read.key->c_str() : nullptr,
                            read.nullValue ? nullptr : reinterpret_cast<char*>(storage.data()), read.valueSize);
    std::fflush(stdout);
    std::fflush(stderr);

    const bool guardIntact = std::all_of(storage.begin() + static_cast<std::ptrdiff_t>(bufferBytes), storage.end(),
                                         [guard](unsigned char b) { return b == guard; });
    results.put(protocol::kReturnCode, std::to_string(rc));
    results.put(protocol::kValue, protocol::toHex(storage.data(), bufferBytes));
    results.put(protocol::kGuard, guardIntact ? protocol::kGuardIntact : protocol::kGuardOverwritten);
    return kExitOk;
}

}  // namespace kavorm::host
