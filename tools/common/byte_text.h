// Bytes shown as text, for the tools' output and logs.
#pragma once

#include <string>

namespace kavorm::tools {

// Printable ASCII as it is, '"' and '\' escaped with '\', every other byte
// as \xNN.
std::string escapedBytes(const std::string& bytes);

}  // namespace kavorm::tools
