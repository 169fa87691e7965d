// The options and conventions every tool shares that reads from one module
// or a fleet: hosts on the command line and in hosts files, reads at once,
// and the tools' own time limit.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace kavorm::tools {

// The tools' time limit of each read as a whole when none is
// given: a silent module ends its read, and never holds a fleet run.
constexpr long kDefaultTimeoutMs = 5000;

struct FleetOptions {
    std::vector<std::string> hosts;  // HOST or HOST:PORT, in order
    std::string hostsFile;           // "-": standard input
    int parallel = 32;
    long timeoutMs = -1;  // -1: not given
};

// Takes args[i] (and its value) when it is --hosts-file, --parallel or
// --timeout; `error` says what is wrong with its value. False: another
// argument.
bool takeFleetOption(const std::vector<std::string>& args, size_t& i, FleetOptions& options, std::string& error);

// The --help lines of the fleet options.
std::string fleetOptionsHelp();

// Appends the hosts of the hosts file (from `standardInput` for "-") to
// options.hosts and checks every host. Returns an empty string or what is
// wrong (a usage error).
std::string completeHosts(FleetOptions& options, std::istream& standardInput);

// Puts the time limit of the reads into KAVORM_TIMEOUT_MS, which the library
// reads at every call: --timeout, else the environment's KAVORM_TIMEOUT_MS
// when it is set, else kDefaultTimeoutMs. Returns the limit in force in
// milliseconds (0: none).
long applyTimeLimit(const FleetOptions& options);

}  // namespace kavorm::tools
