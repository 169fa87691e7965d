#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "commands.h"
#include "exports.h"
#include "hex.h"

namespace kavorm::host {
namespace {

constexpr std::size_t kGuardBytes = 16;

struct ReadArgs {
    std::string host;
    std::vector<unsigned char> key;  // without its terminating zero
    int valueSize = 0;
    unsigned char fill = 0;
    long long bufferBytes = -1;  // -1: max(valueSize, 0)
    bool nullHost = false;
    bool nullKey = false;
    bool nullValue = false;
    bool byOrdinal = false;
    bool hexHost = false;
};

bool parseInt(const std::string& text, long long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtoll(text.c_str(), &end, 10);
    return *end == '\0';
}

bool parse(const std::vector<std::string>& args, ReadArgs& out) {
    if (args.size() < 4) return false;
    out.host = args[0];
    if (args[1] != "-") {
        auto key = fromHex(args[1]);
        if (!key) return false;
        out.key = *key;
    }
    long long size = 0;
    if (!parseInt(args[2], size) || size < INT_MIN || size > INT_MAX) return false;
    out.valueSize = static_cast<int>(size);
    auto fill = fromHex(args[3]);
    if (!fill || fill->size() != 1) return false;
    out.fill = (*fill)[0];
    for (std::size_t i = 4; i < args.size(); ++i) {
        const std::string& flag = args[i];
        if (flag == "null-host") out.nullHost = true;
        else if (flag == "null-key") out.nullKey = true;
        else if (flag == "null-value") out.nullValue = true;
        else if (flag == "by-ordinal") out.byOrdinal = true;
        else if (flag == "hex-host") out.hexHost = true;
        else if (flag.rfind("buffer=", 0) == 0) {
            if (!parseInt(flag.substr(7), out.bufferBytes) || out.bufferBytes < 0) return false;
        } else return false;
    }
    if (out.hexHost && out.host != "-") {
        auto host = fromHex(out.host);
        if (!host) return false;
        out.host.assign(host->begin(), host->end());
    } else if (out.hexHost) {
        out.host.clear();
    }
    return true;
}

}  // namespace

// Results: "rc=<return code>", "value=<the whole buffer in hex>" and
// "guard=intact|overwritten" (whether the bytes just past the buffer were
// written), written once standard output and standard error are flushed.
int runRead(const Module& module, ResultSink& results, const std::vector<std::string>& args) {
    ReadArgs read;
    if (!parse(args, read)) {
        std::fprintf(stderr,
                     "usage: read HOST KEYHEX|- SIZE FILLHEX "
                     "[null-host] [null-key] [null-value] [buffer=N] [by-ordinal] [hex-host]\n");
        return kExitUsage;
    }
    void* address = read.byOrdinal ? module.byOrdinal(kReadOrdinal) : module.byName(kReadName);
    if (address == nullptr) {
        results.put("error", "export unresolved");
        return kExitMissingExport;
    }

    std::vector<char> key(read.key.begin(), read.key.end());
    key.push_back('\0');
    const std::size_t bufferBytes = read.bufferBytes >= 0
        ? static_cast<std::size_t>(read.bufferBytes)
        : static_cast<std::size_t>(read.valueSize > 0 ? read.valueSize : 0);
    // The buffer is followed by guard bytes of another pattern, so that a
    // write past its end shows (and even an empty buffer has an address).
    const unsigned char guard = static_cast<unsigned char>(~read.fill);
    std::vector<unsigned char> storage(bufferBytes + kGuardBytes, guard);
    std::fill(storage.begin(), storage.begin() + static_cast<std::ptrdiff_t>(bufferBytes), read.fill);

    const int rc = as<ReadFn>(address)(read.nullHost ? nullptr : read.host.c_str(),
                                       read.nullKey ? nullptr : key.data(),
                                       read.nullValue ? nullptr : storage.data(),
                                       read.valueSize);
    std::fflush(stdout);
    std::fflush(stderr);

    const bool guardIntact = std::all_of(storage.begin() + static_cast<std::ptrdiff_t>(bufferBytes),
                                         storage.end(), [guard](unsigned char b) { return b == guard; });
    results.put("rc", std::to_string(rc));
    results.put("value", toHex(storage.data(), bufferBytes));
    results.put("guard", guardIntact ? "intact" : "overwritten");
    return kExitOk;
}

}  // namespace kavorm::host
