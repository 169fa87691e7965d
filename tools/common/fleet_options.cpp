/*
 * Fills and applies a FleetOptions in steps: takeFleetOption while the arguments are read,
 * completeHosts once they are all in, and applyTimeLimit before the first call of the library.
 * Hosts from the file join those already in `hosts`, and the whole list is then checked. Problems
 * travel as text, an empty string meaning none. The time limit leaves through the process
 * environment, not through the struct.
 */
#include "fleet_options.h"

#include "host_list.h"
#include "number_text.h"
#include "option_value.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <istream>
#include <sstream>

namespace kavorm::tools {
namespace {

// The largest value a 32-bit long holds, so the constant fits on every platform.
constexpr long kLongestTimeoutMs = 2147483647L;
constexpr int kMostParallel = 1024;

std::string notValue(bool missing, const std::string& value) { return missing ? "" : ", not \"" + value + "\""; }

}  // namespace

// True means only that the argument was one of these options; the caller must still look at
// `error`. When the value is a separate argument, optionValue moves `i` onto it. One `missing`
// serves all three options, because only the option that matches sets it.
bool takeFleetOption(const std::vector<std::string>& args, size_t& i, FleetOptions& o, std::string& error) {
    bool missing = false;
    if (auto f = optionValue(args, i, "--hosts-file", nullptr, missing)) {
        if (missing || f->empty())
            error = "--hosts-file needs a file name";
        o.hostsFile = *f;
    } else if (auto p = optionValue(args, i, "--parallel", nullptr, missing)) {
        auto n = parseNumber(*p, 1, kMostParallel);
        // A missing value arrives as an empty string, so `*p` may be read here; `missing` only
        // keeps the message from quoting it.
        if (missing || !n)
            error = "--parallel needs a number from 1 to " + std::to_string(kMostParallel) + notValue(missing, *p);
        else
            o.parallel = static_cast<int>(*n);
    } else if (auto t = optionValue(args, i, "--timeout", nullptr, missing)) {
        auto n = parseNumber(*t, 0, kLongestTimeoutMs);
        if (missing || !n)
            error = "--timeout needs milliseconds from 0 (no limit) to " + std::to_string(kLongestTimeoutMs) +
                    notValue(missing, *t);
        else
            o.timeoutMs = *n;
    } else {
        return false;
    }
    return true;
}

std::string fleetOptionsHelp() {
    return "      --hosts-file FILE  hosts, one per line ('#' starts a comment; '-': standard input)\n"
           "      --parallel N     reads at once (default 32)\n"
           "      --timeout MS     time limit of each call of the library, from the connect\n"
           "                       to the end of the reply, in milliseconds\n"
           "                       (default: KAVORM_TIMEOUT_MS when set, else " +
           std::to_string(kDefaultTimeoutMs) +
           ";\n"
           "                       0: no limit)\n"
           "A host is HOST or HOST:PORT (PORT from 1 to 65535; default 5555).\n";
}

std::string completeHosts(FleetOptions& o, std::istream& standardInput) {
    if (!o.hostsFile.empty()) {
        std::ostringstream text;
        if (o.hostsFile == "-") {
            text << standardInput.rdbuf();
        } else {
            std::ifstream in(o.hostsFile, std::ios::binary);
            if (!in)
                return "cannot read the hosts file " + o.hostsFile + ": " + std::strerror(errno);
            // An empty file adds nothing to `text`, and the run then ends at "no host given"
            // below.
            text << in.rdbuf();
        }
        const std::string problem = hostsOfFile(text.str(), o.hosts);
        if (!problem.empty())
            return "the hosts file " + o.hostsFile + ", " + problem;
    }
    // Needed for the hosts from the command line; those from the file were already checked with
    // their line numbers.
    for (const std::string& host : o.hosts) {
        const std::string problem = hostProblem(host);
        if (!problem.empty())
            return problem;
    }
    if (o.hosts.empty())
        return "no host given";
    return "";
}

long applyTimeLimit(const FleetOptions& o) {
    // Blanks around the variable do not count, and a blank one is as good as
    // unset: the tools' own limit holds then.
    const char* variable = std::getenv("KAVORM_TIMEOUT_MS");
    std::string inherited = variable ? variable : "";
    const auto first = inherited.find_first_not_of(" \t\r\n");
    // Cuts from the first to the last character that is not blank: " 500\n" becomes "500".
    inherited =
        first == std::string::npos ? "" : inherited.substr(first, inherited.find_last_not_of(" \t\r\n") - first + 1);
    // A negative `timeoutMs` means the option was not given, so --timeout wins over the
    // environment. On this path the variable stays exactly as it was.
    if (o.timeoutMs < 0 && !inherited.empty()) {
        // What is no number here is the library's to read (the limit in
        // force is then only known to it).
        auto n = parseNumber(inherited[0] == '+' ? inherited.substr(1) : inherited, 0, kLongestTimeoutMs);
        // parseNumber takes no plus sign, hence the cut above: "+500" gives 500. For text it
        // refuses, 0 is returned although a limit may be in force.
        return n ? *n : 0;
    }
    // Zero is a given value, no limit, and must not fall back to the default.
    const long limit = o.timeoutMs < 0 ? kDefaultTimeoutMs : o.timeoutMs;
    // The final 1 replaces an existing value, without which --timeout would lose to the
    // environment. setenv is not thread-safe, so this belongs before any threads start.
    setenv("KAVORM_TIMEOUT_MS", std::to_string(limit).c_str(), 1);
    return limit;
}

}  // namespace kavorm::tools
