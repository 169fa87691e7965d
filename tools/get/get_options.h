// kavorm-get's command line.
#pragma once

#include "fleet_options.h"

#include <string>
#include <vector>

namespace kavorm::get {

enum class Format { Text, Raw, Hex, Json };

struct GetOptions {
    tools::FleetOptions fleet;  // hosts, --hosts-file, --parallel, --timeout
    std::vector<std::string> keys;
    long size = -1;  // --size: one read of at most this many bytes; -1: whole values
    Format format = Format::Text;
    bool help = false;
    bool version = false;
};

// Parses argv[1..]: options, then hosts (and the old form HOST KEY when no
// -k is given). Returns an empty string, or what is wrong. The hosts file is
// read later (tools::completeHosts).
std::string parseGetOptions(const std::vector<std::string>& args, GetOptions& options);

std::string getUsage(const std::string& program);

}  // namespace kavorm::get
