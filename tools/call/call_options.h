// kavorm-call's command line.
#pragma once

#include "fleet_options.h"
#include "record_catalogue.h"

#include <string>
#include <utility>
#include <vector>

namespace kavorm::call {

enum class Format { Text, Json };

struct CallOptions {
    tools::FleetOptions fleet;
    const catalogue::Record* request = nullptr;
    std::vector<std::pair<std::string, std::string>> fields;  // FIELD=VALUE, in order
    Format format = Format::Text;
    bool list = false;
    bool help = false;
    bool version = false;
};

// Parses argv[1..]: options, hosts up to the first argument that names a
// request element, then that element's FIELD=VALUE pairs, each checked
// against the element's fields (a scratch record is set from it). Returns an
// empty string, or what is wrong.
std::string parseCallOptions(const std::vector<std::string>& args, CallOptions& options);

// The element's fields and their kinds, for a usage error.
std::string fieldsOf(const catalogue::Record& request);

// Every request element with its fields, for --list.
std::string listText();

std::string callUsage(const std::string& program);

}  // namespace kavorm::call
