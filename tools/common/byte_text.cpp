#include "byte_text.h"

#include <cstdio>

namespace kavorm::tools {

std::string escapedBytes(const std::string& bytes) {
    std::string text;
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            text.push_back('\\');
            text.push_back(static_cast<char>(c));
        } else if (c >= 0x20 && c < 0x7f) {
            text.push_back(static_cast<char>(c));
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            text += escaped;
        }
    }
    return text;
}

}  // namespace kavorm::tools
