// What a call of the library inside the test process runs within: its
// standard output and standard error captured, its environment variables set
// for the call only.
#pragma once

#include "output_capture.h"
#include "targets/read_target.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kavorm::test {

// Standard output and standard error captured around the call.
using StreamCapture = tools::OutputCapture;

// Sets the call's environment variables and puts the earlier values back.
class EnvironmentScope {
  public:
    explicit EnvironmentScope(const std::vector<std::pair<std::string, std::string>>& variables) {
        for (const auto& [name, value] : variables) {
            const char* old = std::getenv(name.c_str());
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    ~EnvironmentScope() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Fills the outcome's buffer as the call asks and returns the pValue to pass.
inline char* valueBuffer(const ReadCall& call, ReadOutcome& outcome) {
    int bytes = call.bufferBytes >= 0 ? call.bufferBytes : (call.valueSize > 0 ? call.valueSize : 0);
    outcome.value.assign(static_cast<size_t>(bytes), call.fill);
    return call.nullValue ? nullptr : reinterpret_cast<char*>(outcome.value.data());
}

// Runs `work(arg)` on the calling thread, or on a thread of the call's stack
// size, whose use it puts in the outcome; when no such thread can be made,
// the outcome's standard error says so (which fails every table row).
void onStackOf(const ReadCall& call, ReadOutcome& outcome, void* arg, void (*work)(void*));

// Runs `read(pValue)`, which returns the call's return code, as the call
// runs in this process: the buffer filled as `call` asks, its variables set,
// standard output and standard error captured, on `call`'s stack. What
// `read` puts on its own stack is on that stack too.
template <typename Read>
ReadOutcome readWithin(const ReadCall& call, Read read) {
    ReadOutcome outcome;
    char* value = valueBuffer(call, outcome);
    EnvironmentScope environment(call.environment);
    StreamCapture capture;
    struct Run {
        Read& read;
        char* value;
        int rc;
    } run{read, value, 0};
    onStackOf(call, outcome, &run, [](void* p) {
        auto* r = static_cast<Run*>(p);
        r->rc = r->read(r->value);
    });
    outcome.rc = run.rc;
    capture.stop(outcome.out, outcome.err);
    return outcome;
}

}  // namespace kavorm::test
