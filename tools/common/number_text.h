// Strict decimal numbers for command-line options and fault modes.
#pragma once

#include <optional>
#include <string>

namespace kavorm::tools {

// `text` as a decimal number from `low` to `high`: an optional minus sign and
// digits only, nothing else. Anything else: nullopt.
std::optional<long> parseNumber(const std::string& text, long low, long high);

// The same for 64-bit bounds (as wide on a 32-bit system).
std::optional<long long> parseInteger(const std::string& text, long long low, long long high);

}  // namespace kavorm::tools
