// The library linked into the test process. Standard output and standard
// error are redirected to temporary files around the call.
#include "read_target.h"

#include "KavormCommonPrivate.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace kavorm::test {
namespace {

std::string slurp(FILE* f) {
    std::string text;
    std::fflush(f);
    std::rewind(f);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        text.append(buffer, n);
    return text;
}

class StreamCapture {
public:
    StreamCapture() {
        std::fflush(stdout);
        std::fflush(stderr);
        out_ = std::tmpfile();
        err_ = std::tmpfile();
        if (!out_ || !err_)
            throw std::runtime_error("tmpfile");
        savedOut_ = dup(1);
        savedErr_ = dup(2);
        dup2(fileno(out_), 1);
        dup2(fileno(err_), 2);
    }
    void stop(std::string& out, std::string& err) {
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(savedOut_, 1);
        dup2(savedErr_, 2);
        close(savedOut_);
        close(savedErr_);
        out = slurp(out_);
        err = slurp(err_);
        std::fclose(out_);
        std::fclose(err_);
    }

private:
    FILE* out_;
    FILE* err_;
    int savedOut_;
    int savedErr_;
};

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

class InProcessTarget : public ReadTarget {
public:
    std::string name() const override { return "InProcess"; }
    ReadOutcome read(const ReadCall& call) override {
        ReadOutcome outcome;
        int bytes = call.bufferBytes >= 0 ? call.bufferBytes : (call.valueSize > 0 ? call.valueSize : 0);
        outcome.value.assign(static_cast<size_t>(bytes), call.fill);
        char* value = call.nullValue ? nullptr : reinterpret_cast<char*>(outcome.value.data());
        EnvironmentScope environment(call.environment);
        StreamCapture capture;
        outcome.rc = kavormcommonprivateGetConfigurationValue(call.host ? call.host->c_str() : nullptr,
                                                              call.key ? call.key->c_str() : nullptr, value,
                                                              call.valueSize);
        capture.stop(outcome.out, outcome.err);
        return outcome;
    }
};

}  // namespace

std::unique_ptr<ReadTarget> makeInProcessTarget() { return std::make_unique<InProcessTarget>(); }

}  // namespace kavorm::test
