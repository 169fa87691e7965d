// kavorm-get: reads configuration values from one module or a fleet through
// the library (see --help).
#include "KavormCommonPrivate.h"
#include "get_options.h"
#include "output_format.h"
#include "progress_line.h"
#include "reasons.h"
#include "worker_pool.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace {

using namespace kavorm::get;

const char kProgram[] = "kavorm-get";

int usageError(const std::string& message) {
    std::cerr << kProgram << ": " << message << "\nTry '" << kProgram << " --help'.\n";
    return 2;
}

// fwrite passes zero bytes in raw values as they are, and the flush puts each result out before a
// message about it goes to standard error.
void writeOut(const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

struct Task {
    std::string host, key;
};

}  // namespace

// Works in three stages: options and hosts are settled, one task is made per host and key, and the
// workers' results are printed in task order. The exit status is 2 for a usage error, 1 when a
// read or the output failed, else 0.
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
        std::cout << kProgram << " " << KAVORM_VERSION_STRING << "\n";
        return 0;
    }
    // The raw check below counts hosts, so the hosts file has to be read first.
    error = kavorm::tools::completeHosts(options.fleet, std::cin);
    if (!error.empty())
        return usageError(error);
    const std::vector<std::string>& hosts = options.fleet.hosts;
    if (options.format == Format::Raw && (hosts.size() != 1 || options.keys.size() != 1))
        return usageError("--format raw reads one value: give one host and one key");
    const bool timeLimit = kavorm::tools::applyTimeLimit(options.fleet) > 0;

    std::vector<Task> tasks;
    // Hosts a, b and keys x, y give the tasks a x, a y, b x, b y, numbered 0 to 3, which is also
    // the output order.
    for (const auto& host : hosts)
        for (const auto& key : options.keys)
            tasks.push_back({host, key});
    std::vector<ReadResult> results(tasks.size());
    const bool withHost = hosts.size() > 1;
    kavorm::tools::ProgressLine progress(tasks.size() > 1 && isatty(2));
    size_t finished = 0, failed = 0;

    kavorm::tools::runInWorkers(
        tasks.size(), options.fleet.parallel,
        [&](size_t i) {
            // This runs in the forked worker: only the returned bytes reach the parent, and
            // writing to results here would change the worker's copy alone.
            const Task& t = tasks[i];
            return encode(options.size < 0 ? readValue(t.host, t.key)
                                           : readOnce(t.host, t.key, static_cast<size_t>(options.size)));
        },
        [&](size_t i, kavorm::tools::WorkerOutput& output) {
            if (!output.problem.empty() || !decode(output.bytes, results[i])) {
                // A decode that fails halfway may have filled some fields, so the result starts
                // afresh.
                results[i] = ReadResult{};
                results[i].problem =
                    output.problem.empty() ? "the worker process handed back no readable result" : output.problem;
            }
            ++finished;
            failed += !results[i].ok;
            progress.show(kavorm::tools::progressText(finished, tasks.size(), failed));
        },
        [&](size_t i) {
            const ReadResult& result = results[i];
            const Task& t = tasks[i];
            const std::string reason = result.ok ? "" : reasonOf(result, timeLimit);
            progress.clear();
            writeOut(formatResult(options.format, t.host, t.key, result, reason, withHost));
            if (!result.ok)
                std::fprintf(stderr, "%s: %s %s: %s\n", kProgram, t.host.c_str(), escapedText(t.key).c_str(),
                             reason.c_str());
            else if (result.filled)
                std::fprintf(stderr, "%s: %s %s: the value fills all %ld bytes of --size and may be longer\n", kProgram,
                             t.host.c_str(), escapedText(t.key).c_str(), options.size);
            // A printed value is dropped at once, so a large run holds only those waiting for
            // their turn.
            results[i] = ReadResult{};
        });
    progress.clear();
    std::fflush(stdout);
    // writeOut does not check its writes; the stream's error flag keeps a failure, such as a full
    // disk, until here.
    if (std::ferror(stdout))
        return 1;
    return failed ? 1 : 0;
}
