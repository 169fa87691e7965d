// The read under Wine: each call starts the cross-built host program, which
// loads KavormCommonPrivate.dll, makes the call and reports the return code
// and the whole buffer in its result file; many calls without variables of
// their own go to one host program (its reads command). The library's
// standard output and standard error arrive byte for byte (binary mode: the
// library's "\n" stays "\n"; the system message texts keep their own "\r\n").
#include <stdexcept>

#include "targets/read_target.h"
#include "host_protocol.h"
#include "wine/wine_session.h"

namespace kavorm::test {
namespace {

namespace protocol = host_protocol;

protocol::ReadRequest requestOf(const ReadCall& call) {
    protocol::ReadRequest read;
    read.host = call.host;
    read.key = call.key;
    read.valueSize = call.valueSize;
    read.fill = call.fill;
    read.bufferBytes = call.bufferBytes;
    read.nullValue = call.nullValue;
    read.stackBytes = call.stackBytes;
    return read;
}

// The outcome of one read from the host's results, whose keys `key` names.
template <typename Key>
ReadOutcome outcomeOf(const wine::HostRun& run, const ReadCall& call, Key key) {
    const auto rc = run.result.find(key(protocol::kReturnCode));
    const auto value = run.result.find(key(protocol::kValue));
    const auto bytes = value == run.result.end() ? std::nullopt : protocol::fromHex(value->second);
    if (run.exitCode != 0 || rc == run.result.end() || !bytes) {
        throw std::runtime_error("kavorm-host.exe read failed (exit " + std::to_string(run.exitCode) +
                                 "); stderr: " + run.err);
    }
    const auto guard = run.result.find(key(protocol::kGuard));
    if (guard == run.result.end() || guard->second != protocol::kGuardIntact) {
        throw std::runtime_error("the read wrote past the end of its " + std::to_string(call.valueSize) +
                                 "-byte buffer");
    }
    ReadOutcome outcome;
    outcome.rc = std::stoi(rc->second);
    outcome.value = *bytes;
    if (call.stackBytes) {
        const auto used = run.result.find(key(protocol::kStackUsed));
        if (used == run.result.end())
            throw std::runtime_error("kavorm-host.exe did not say how much stack the read used");
        outcome.stackUsed = std::stoul(used->second);
    }
    return outcome;
}

// The output of each read of a reads command: `n` pieces, each ended by kReadEnd.
std::vector<std::string> splitReads(const std::string& stream, size_t n, const char* what) {
    const std::string end = protocol::kReadEnd;
    std::vector<std::string> pieces;
    size_t at = 0;
    for (size_t found; pieces.size() < n && (found = stream.find(end, at)) != std::string::npos;) {
        pieces.push_back(stream.substr(at, found - at));
        at = found + end.size();
    }
    if (pieces.size() != n || at != stream.size())
        throw std::runtime_error(std::string("kavorm-host.exe reads: ") + what + " holds " +
                                 std::to_string(pieces.size()) + " of " + std::to_string(n) + " reads");
    return pieces;
}

class WineTarget : public ReadTarget {
  public:
    std::string name() const override { return "wine"; }

    ReadOutcome read(const ReadCall& call) override {
        // The host program sees the call's variables through Wine's own
        // copy of the Unix environment.
        std::vector<std::string> launcher;
        if (!call.environment.empty()) {
            launcher.push_back("env");
            for (const auto& [name, value] : call.environment)
                launcher.push_back(name + "=" + value);
        }
        const wine::HostRun run = wine::runRead(requestOf(call), launcher);
        ReadOutcome outcome = outcomeOf(run, call, [](const char* key) { return std::string(key); });
        outcome.out = run.out;
        outcome.err = run.err;
        return outcome;
    }

    std::vector<ReadOutcome> readEach(const std::vector<ReadCall>& calls) override {
        for (const ReadCall& call : calls) {
            if (!call.environment.empty())
                return ReadTarget::readEach(calls);
        }
        std::vector<protocol::ReadRequest> reads;
        for (const ReadCall& call : calls)
            reads.push_back(requestOf(call));
        const wine::HostRun run = wine::runReads(reads);
        const std::vector<std::string> out = splitReads(run.out, calls.size(), "standard output");
        const std::vector<std::string> err = splitReads(run.err, calls.size(), "standard error");
        std::vector<ReadOutcome> outcomes;
        for (size_t i = 0; i < calls.size(); ++i) {
            outcomes.push_back(outcomeOf(run, calls[i], [i](const char* key) { return protocol::readKey(key, i); }));
            outcomes.back().out = out[i];
            outcomes.back().err = err[i];
        }
        return outcomes;
    }
};

}  // namespace

std::unique_ptr<ReadTarget> makeWineTarget() {
    if (wine::wineSetup() == nullptr) {
        return nullptr;
    }
    return std::make_unique<WineTarget>();
}

}  // namespace kavorm::test
