// kavorm-get: reads configuration values from one module or a fleet through
// the library (see --help).
#include "get_options.h"
#include "output_format.h"
#include "reasons.h"
#include "worker_pool.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#ifndef KAVORM_VERSION
#  error "KAVORM_VERSION must be set by the build"
#endif

namespace {

using namespace kavorm::get;

const char kProgram[] = "kavorm-get";

int usageError(const std::string& message) {
    std::cerr << kProgram << ": " << message << "\nTry '" << kProgram << " --help'.\n";
    return 2;
}

bool readHostsFile(const std::string& path, std::vector<std::string>& hosts, std::string& error) {
    std::ostringstream text;
    if (path == "-") {
        text << std::cin.rdbuf();
    } else {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            error = "cannot read the hosts file " + path + ": " + std::strerror(errno);
            return false;
        }
        text << in.rdbuf();
    }
    for (auto& h : hostsOfFile(text.str()))
        hosts.push_back(h);
    return true;
}

void writeOut(const std::string& bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stdout); }

}  // namespace

int main(int argc, char** argv) {
    GetOptions options;
    std::string error = parseGetOptions(std::vector<std::string>(argv + 1, argv + argc), options);
    if (!error.empty())
        return usageError(error);
    if (options.help) {
        std::cout << getUsage(kProgram);
        return 0;
    }
    if (options.version) {
        std::cout << kProgram << " " << KAVORM_VERSION << "\n";
        return 0;
    }
    if (!options.hostsFile.empty() && !readHostsFile(options.hostsFile, options.hosts, error))
        return usageError(error);
    if (options.hosts.empty())
        return usageError("no host given");
    if (options.format == Format::Raw && (options.hosts.size() != 1 || options.keys.size() != 1))
        return usageError("--format raw reads one value: give one host and one key");

    if (options.timeoutMs >= 0)
        setenv("KAVORM_TIMEOUT_MS", std::to_string(options.timeoutMs).c_str(), 1);
    const char* limit = std::getenv("KAVORM_TIMEOUT_MS");
    const bool timeLimit = limit && std::atol(limit) > 0;

    std::vector<Task> tasks;
    for (const auto& host : options.hosts)
        for (const auto& key : options.keys)
            tasks.push_back({host, key});
    const bool withHost = options.hosts.size() > 1;
    const bool showProgress = tasks.size() > 1 && isatty(2);
    size_t failures = 0;
    std::string progressLine;

    auto clearProgress = [&] {
        if (!progressLine.empty())
            std::fputs("\r\033[K", stderr);
        progressLine.clear();
    };
    runAll(
        tasks, options.parallel,
        [&](size_t i, const ReadResult& result) {
            const std::string reason = result.ok ? "" : reasonOf(result, timeLimit);
            writeOut(formatResult(options.format, tasks[i].host, tasks[i].key, result, reason, withHost));
            if (!result.ok) {
                ++failures;
                clearProgress();
                std::fprintf(stderr, "%s: %s %s: %s\n", kProgram, tasks[i].host.c_str(),
                             escapedText(tasks[i].key).c_str(), reason.c_str());
            }
        },
        [&](size_t finished, size_t failed) {
            if (!showProgress)
                return;
            std::fflush(stdout);
            clearProgress();
            progressLine = std::to_string(finished) + " of " + std::to_string(tasks.size()) + " done, " +
                           std::to_string(failed) + " failed";
            std::fprintf(stderr, "%s", progressLine.c_str());
            std::fflush(stderr);
        });
    clearProgress();
    std::fflush(stdout);
    if (std::ferror(stdout))
        return 1;
    return failures ? 1 : 0;
}
