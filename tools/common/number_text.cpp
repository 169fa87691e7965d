/*
 * Parses in parseInteger; parseNumber only narrows the result, which loses nothing because the
 * value already lies between two longs.
 */
#include "number_text.h"

namespace kavorm::tools {

std::optional<long> parseNumber(const std::string& text, long low, long high) {
    auto n = parseInteger(text, low, high);
    return n ? std::optional<long>(static_cast<long>(*n)) : std::nullopt;
}

std::optional<long long> parseInteger(const std::string& text, long long low, long long high) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    // Refuses empty text and a lone minus sign. At most twelve digits, leading zeros included,
    // keep `value` far from overflow.
    if (i == text.size() || text.size() - i > 12)
        return std::nullopt;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    if (negative)
        value = -value;
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

}  // namespace kavorm::tools
