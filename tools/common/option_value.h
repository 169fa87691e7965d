// The value of one command-line option, in the forms the tools accept.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kavorm::tools {

// The value of "--name=value", "--name value" or (for a short name such as
// "-k") "-kvalue" / "-k value"; nullopt when args[i] is not this option. On
// "--name value" `i` moves to the value. Sets `missing` when the option is
// there without a value.
std::optional<std::string> optionValue(const std::vector<std::string>& args, size_t& i, const std::string& name,
                                       const char* shortName, bool& missing);

}  // namespace kavorm::tools
