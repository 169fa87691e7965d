// The read under Wine: each call starts the cross-built host program, which
// loads KavormCommonPrivate.dll, makes the call and reports the return code
// and the whole buffer in its result file. The library's standard output
// and standard error arrive byte for byte (binary mode: the library's "\n"
// stays "\n"; the system message texts keep their own "\r\n").
#include <stdexcept>

#include "../read_target.h"
#include "host_protocol.h"
#include "wine_session.h"

namespace kavorm::test {
namespace {

class WineTarget : public ReadTarget {
  public:
    std::string name() const override { return "wine"; }

    ReadOutcome read(const ReadCall& call) override {
        namespace protocol = host_protocol;
        protocol::ReadRequest read;
        read.host = call.host;
        read.key = call.key;
        read.valueSize = call.valueSize;
        read.fill = call.fill;
        read.bufferBytes = call.bufferBytes;
        read.nullValue = call.nullValue;

        // The host program sees the call's variables through Wine's own
        // copy of the Unix environment.
        std::vector<std::string> launcher;
        if (!call.environment.empty()) {
            launcher.push_back("env");
            for (const auto& [name, value] : call.environment)
                launcher.push_back(name + "=" + value);
        }
        const wine::HostRun run = wine::runRead(read, launcher);
        const auto rc = run.result.find(protocol::kReturnCode);
        const auto value = run.result.find(protocol::kValue);
        const auto bytes = value == run.result.end() ? std::nullopt : protocol::fromHex(value->second);
        if (run.exitCode != 0 || rc == run.result.end() || !bytes) {
            throw std::runtime_error("kavorm-host.exe read failed (exit " + std::to_string(run.exitCode) +
                                     "); stderr: " + run.err);
        }
        if (run.result.count(protocol::kGuard) == 0 || run.result.at(protocol::kGuard) != protocol::kGuardIntact) {
            throw std::runtime_error("the read wrote past the end of its " + std::to_string(call.valueSize) +
                                     "-byte buffer");
        }
        ReadOutcome outcome;
        outcome.rc = std::stoi(rc->second);
        outcome.out = run.out;
        outcome.err = run.err;
        outcome.value = *bytes;
        return outcome;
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
