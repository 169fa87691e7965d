#include "settings.h"

#include <cstdio>
#include <cstdlib>

namespace kavorm::settings {
namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// At most this much of an unreadable value is repeated in the report.
constexpr int kShownLength = 64;

}  // namespace

std::string_view trim(const char* text) {
    std::string_view s = text ? text : "";
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

Number parseNumber(const char* text, std::uint64_t least) {
    std::string_view s = trim(text);
    if (s.empty())
        return {Number::Reading::Unset, 0};
    if (s.front() == '+')
        s.remove_prefix(1);
    if (s.empty())
        return {Number::Reading::Unreadable, 0};
    std::uint64_t value = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return {Number::Reading::Unreadable, 0};
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > kMaxNumber)
            return {Number::Reading::Unreadable, 0};
    }
    if (value < least)
        return {Number::Reading::Unreadable, 0};
    return {Number::Reading::Value, value};
}

void reportRefused(const char* name, const char* reason) {
    std::fprintf(stderr, "%s %s: the call is refused\n", name, reason);
    std::fflush(stderr);
}

Number readNumber(const char* name, std::uint64_t least, const char* what) {
    const char* text = std::getenv(name);
    Number n = parseNumber(text, least);
    if (n.reading == Number::Reading::Unreadable) {
        std::fprintf(stderr, "%s=\"%.*s\" is not %s from %lu to %lu: the call is refused\n", name, kShownLength, text,
                     what, static_cast<unsigned long>(least), static_cast<unsigned long>(kMaxNumber));
        std::fflush(stderr);
    }
    return n;
}

}  // namespace kavorm::settings
