// Bytes shown as text, for the tools' output and logs.
#pragma once

#include <string>

namespace kavorm::tools {

// Printable ASCII as it is, '"' and '\' escaped with '\', every other byte
// as \xNN.
std::string escapedBytes(const std::string& bytes);

// Whether `bytes` is well-formed UTF-8: no overlong form, no surrogate,
// nothing above U+10FFFF, no sequence cut short.
bool isUtf8(const std::string& bytes);

// `text` as a JSON string: '"', '\' and the control characters escaped,
// everything else as it is. Text that is not UTF-8 is taken byte for byte,
// each byte from 0x80 on standing for U+0080 to U+00FF.
std::string jsonString(const std::string& text);

}  // namespace kavorm::tools
