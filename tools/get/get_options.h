// kavorm-get's command line.
#pragma once

#include <string>
#include <vector>

namespace kavorm::get {

enum class Format { Text, Raw, Hex, Json };

struct GetOptions {
    std::vector<std::string> hosts;  // HOST or HOST:PORT, in order
    std::vector<std::string> keys;
    std::string hostsFile;  // "-": standard input
    int parallel = 32;
    long timeoutMs = -1;  // -1: not given (KAVORM_TIMEOUT_MS as it is)
    Format format = Format::Text;
    bool help = false;
    bool version = false;
};

// Parses argv[1..]: options, then hosts (and the old form HOST KEY when no
// -k is given). Returns an empty string, or what is wrong.
std::string parseGetOptions(const std::vector<std::string>& args, GetOptions& options);

// Hosts from a hosts file's text: one per line; blank lines and lines
// starting with '#' are skipped, blanks around a host are dropped.
std::vector<std::string> hostsOfFile(const std::string& text);

std::string getUsage(const std::string& program);

}  // namespace kavorm::get
