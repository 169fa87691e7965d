// The read under Wine: each call starts the cross-built host program, which
// loads KavormCommonPrivate.dll, makes the call and reports the return code
// and the whole buffer in its result file. The library's standard output
// and standard error arrive byte for byte (binary mode: the library's "\n"
// stays "\n"; the system message texts keep their own "\r\n").
#include <stdexcept>

#include "../read_target.h"
#include "wine_session.h"

namespace kavorm::test {
namespace {

class WineTarget : public ReadTarget {
public:
    std::string name() const override { return "wine"; }

    ReadOutcome read(const ReadCall& call) override {
        std::vector<std::string> args{"read"};
        args.push_back(call.host && !call.host->empty() ? wine::toHex(*call.host) : "-");
        std::string key = call.key.value_or("");
        key = key.substr(0, key.find('\0'));
        args.push_back(key.empty() ? "-" : wine::toHex(key));
        args.push_back(std::to_string(call.valueSize));
        args.push_back(wine::toHex(std::string(1, static_cast<char>(call.fill))));
        args.push_back("hex-host");
        if (!call.host) args.push_back("null-host");
        if (!call.key) args.push_back("null-key");
        if (call.nullValue) args.push_back("null-value");
        if (call.bufferBytes >= 0) args.push_back("buffer=" + std::to_string(call.bufferBytes));

        // The host program sees the call's variables through Wine's own
        // copy of the Unix environment.
        std::vector<std::string> launcher;
        if (!call.environment.empty()) {
            launcher.push_back("env");
            for (const auto& [name, value] : call.environment) launcher.push_back(name + "=" + value);
        }
        const wine::HostRun run = wine::runHost(args, launcher);
        const auto rc = run.result.find("rc");
        const auto value = run.result.find("value");
        if (run.exitCode != 0 || rc == run.result.end() || value == run.result.end()) {
            throw std::runtime_error("kavorm-host.exe read failed (exit " + std::to_string(run.exitCode) +
                                     "); stderr: " + run.err);
        }
        if (run.result.count("guard") == 0 || run.result.at("guard") != "intact") {
            throw std::runtime_error("the read wrote past the end of its " + std::to_string(call.valueSize) +
                                     "-byte buffer");
        }
        ReadOutcome outcome;
        outcome.rc = std::stoi(rc->second);
        outcome.out = run.out;
        outcome.err = run.err;
        outcome.value = wine::fromHex(value->second);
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
