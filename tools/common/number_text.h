// Strict decimal numbers for command-line options and fault modes.
#pragma once

#include <optional>
#include <string>

namespace kavorm::tools {

// `text` as a decimal number from `low` to `high`: an optional minus sign and
// digits only, nothing else. Anything else: nullopt.
std::optional<long> parseNumber(const std::string& text, long low, long high);

}  // namespace kavorm::tools
