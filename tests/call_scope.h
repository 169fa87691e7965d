// What a call of the library inside the test process runs within: its
// standard output and standard error captured, its environment variables set
// for the call only.
#pragma once

#include "read_target.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kavorm::test {


inline std::string slurp(FILE* f) {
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

// Fills the outcome's buffer as the call asks and returns the pValue to pass.
inline char* valueBuffer(const ReadCall& call, ReadOutcome& outcome) {
    int bytes = call.bufferBytes >= 0 ? call.bufferBytes : (call.valueSize > 0 ? call.valueSize : 0);
    outcome.value.assign(static_cast<size_t>(bytes), call.fill);
    return call.nullValue ? nullptr : reinterpret_cast<char*>(outcome.value.data());
}

}  // namespace kavorm::test
