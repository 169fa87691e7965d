/*
 * Makes arbitrary bytes printable, escapedBytes for plain text and jsonString for JSON. jsonString
 * first has isUtf8 judge the whole text, which decides how bytes from 0x80 on are written. The
 * loops go over unsigned char, since a plain char may be negative and would fail the range
 * comparisons.
 */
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

bool isUtf8(const std::string& bytes) {
    const size_t n = bytes.size();
    for (size_t i = 0; i < n;) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t length;
        // `lowest` is the smallest code point that needs this length; anything below it is an
        // overlong form.
        unsigned long codePoint, lowest;
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2, codePoint = c & 0x1Fu, lowest = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3, codePoint = c & 0x0Fu, lowest = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4, codePoint = c & 0x07u, lowest = 0x10000;
        } else {
            return false;  // a continuation byte, 0xC0, 0xC1 or 0xF5 and above
        }
        if (n - i < length)
            return false;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0u) != 0x80)
                return false;
            // Each continuation byte adds six bits. E2 82 AC starts as 0x2, becomes 0x82 and ends
            // as 0x20AC.
            codePoint = (codePoint << 6) | (next & 0x3Fu);
        }
        // The lead byte alone does not rule these out: E0 80 80 decodes to 0, below 0x800, and F4
        // 90 80 80 to 0x110000, above the limit.
        if (codePoint < lowest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

std::string jsonString(const std::string& text) {
    const bool utf8 = isUtf8(text);
    std::string json = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            json.push_back('\\');
            json.push_back(static_cast<char>(c));
        } else if (c < 0x20 || c == 0x7f || (c >= 0x80 && !utf8)) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            json += escaped;
        } else {
            json.push_back(static_cast<char>(c));
        }
    }
    return json + "\"";
}

}  // namespace kavorm::tools
