// kavorm-call: sends any request of the module's service to one module or a
// fleet and prints the replies (see --help).
#include "KavormCommonPrivate.h"
#include "call_options.h"
#include "host_call.h"
#include "progress_line.h"
#include "worker_pool.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

using namespace kavorm::call;

const char kProgram[] = "kavorm-call";

int usageError(const std::string& message) {
    std::cerr << kProgram << ": " << message << "\nTry '" << kProgram << " --help'.\n";
    return 2;
}

// What a worker hands back for one host: whether the call succeeded, its
// output and its line for standard error.
struct Printed {
    bool ok = false;
    std::string out, err;
};

// The bytes are one flag character, the size of `out`, `out` itself, then `err`. `err` needs no
// size, being whatever is left. The size is in the machine's own byte order, so only decode in the
// same build should read it. A successful call with three bytes of output and no error line takes
// 1 + 8 + 3 = 12 bytes.
std::string encode(const Printed& p) {
    const uint64_t size = p.out.size();
    return std::string(1, p.ok ? '1' : '0') + std::string(reinterpret_cast<const char*>(&size), sizeof size) + p.out +
           p.err;
}

// The reverse of encode. On false `p` is untouched, since both length checks come before the first
// assignment.
bool decode(const std::string& bytes, Printed& p) {
    uint64_t size = 0;
    if (bytes.size() < 1 + sizeof size)
        return false;
    std::memcpy(&size, bytes.data() + 1, sizeof size);
    // The check above leaves at least nine bytes, so this subtraction cannot wrap; adding to
    // `size` instead could overflow on damaged bytes.
    if (bytes.size() - 1 - sizeof size < size)
        return false;
    p.ok = bytes[0] == '1';
    p.out = bytes.substr(1 + sizeof size, size);
    p.err = bytes.substr(1 + sizeof size + size);
    return true;
}

// `o.request` must be set, as its name goes into the JSON and into the error line.
Printed printed(const Outcome& o, Format format, bool withHost) {
    Printed p;
    p.ok = o.ok;
    p.out = format == Format::Json ? jsonOf(o) : textOf(o, withHost);
    if (!o.ok)
        p.err = std::string(kProgram) + ": " + o.host + " " + o.request->name + ": " + o.reason + " (return code " +
                std::to_string(o.rc) + ")\n";
    return p;
}

}  // namespace

// Returns 2 for a usage error, 1 when a call or the writing of the output failed, else 0. Help,
// version and list are answered before the hosts are read, so they do not wait for standard input.
int main(int argc, char** argv) {
    CallOptions options;
    std::string error = parseCallOptions(std::vector<std::string>(argv + 1, argv + argc), options);
    if (!error.empty())
        return usageError(error);
    if (options.help) {
        std::cout << callUsage(kProgram);
        return 0;
    }
    if (options.version) {
        std::cout << kProgram << " " << KAVORM_VERSION_STRING << "\n";
        return 0;
    }
    if (options.list) {
        std::cout << listText();
        return 0;
    }
    error = kavorm::tools::completeHosts(options.fleet, std::cin);
    if (!error.empty())
        return usageError(error);
    const std::vector<std::string>& hosts = options.fleet.hosts;
    // Has to come before the workers start, because it puts the limit into the environment, where
    // the calls look for it.
    const bool timeLimit = kavorm::tools::applyTimeLimit(options.fleet) > 0;
    const bool withHost = hosts.size() > 1;
    std::vector<Printed> results(hosts.size());
    kavorm::tools::ProgressLine progress(hosts.size() > 1 && isatty(2));
    size_t finished = 0, failed = 0;

    kavorm::tools::runInWorkers(
        hosts.size(), options.fleet.parallel,
        [&](size_t i) {
            return encode(
                printed(callHost(hosts[i], *options.request, options.fields, timeLimit), options.format, withHost));
        },
        [&](size_t i, kavorm::tools::WorkerOutput& output) {
            // Either failure leaves an empty Printed whose `ok` is false, so a lost worker counts
            // as a failed host.
            if (!output.problem.empty() || !decode(output.bytes, results[i])) {
                results[i] = Printed{};
                results[i].err =
                    std::string(kProgram) + ": " + hosts[i] + " " + options.request->name + ": " +
                    (output.problem.empty() ? "the worker process handed back no readable result" : output.problem) +
                    "\n";
            }
            ++finished;
            failed += !results[i].ok;
            progress.show(kavorm::tools::progressText(finished, hosts.size(), failed));
        },
        [&](size_t i) {
            progress.clear();
            std::fwrite(results[i].out.data(), 1, results[i].out.size(), stdout);
            // Flushed before the error line is written, so that a host's output stays ahead of its
            // error when both streams go to the same place.
            std::fflush(stdout);
            std::fputs(results[i].err.c_str(), stderr);
            // Frees the text once it is printed. `failed` was counted earlier and does not change
            // with the reset.
            results[i] = Printed{};
        });
    progress.clear();
    std::fflush(stdout);
    // Output that could not be written, to a full disk for example, fails the run even when all
    // calls succeeded.
    if (std::ferror(stdout))
        return 1;
    return failed ? 1 : 0;
}
