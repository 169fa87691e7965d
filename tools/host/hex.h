// Byte strings as lower-case hexadecimal text, two digits a byte.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kavorm::host {

std::string toHex(const unsigned char* bytes, std::size_t count);
// Null when text is not an even number of hexadecimal digits.
std::optional<std::vector<unsigned char>> fromHex(const std::string& text);

}  // namespace kavorm::host
