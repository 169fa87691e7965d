/*
 * Takes the settings' values from the process environment and turns their text into checked
 * numbers. Constructing an Environment stores one pointer per variable, and readNumber passes such
 * a pointer through parseNumber, which trims and range-checks it. Only an Unreadable result is
 * printed here; Unset and Value go back silently, so the caller must look at the reading before
 * using the value.
 */
#include "settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef _WIN32
#  include <unistd.h>
#endif

namespace kavorm::settings {
namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// At most this much of an unreadable value is repeated in the report.
constexpr int kShownLength = 64;

struct Name {
    const char* text;
    size_t length;
};
// N counts the terminating zero, so "KAVORM_" has N = 8 and length 7.
template <size_t N>
constexpr Name name(const char (&text)[N]) {
    return {text, N - 1};
}
// In the order of Variable.
constexpr Name kNames[kVariables] = {name("KAVORM_MAX_REPLY_BYTES"), name("KAVORM_TIMEOUT_MS"),
                                     name("KAVORM_SERVICE_URI_BASE")};
constexpr Name kPrefix = name("KAVORM_");

}  // namespace

const char* nameOf(Variable variable) { return kNames[static_cast<int>(variable)].text; }

#ifdef _WIN32
Environment::Environment() {
    for (int i = 0; i < kVariables; ++i)
        values_[i] = std::getenv(kNames[i].text);
}
#else
Environment::Environment() {
    char** entry = environ;
    if (!entry)
        return;
    // Counts the names still to be found, so that the scan can stop before the end of the
    // environment.
    int left = kVariables;
    for (; *entry; ++entry) {
        const char* text = *entry;
        if (text[0] != 'K' || std::strncmp(text, kPrefix.text, kPrefix.length) != 0)
            continue;
        for (int i = 0; i < kVariables; ++i) {
            const Name& n = kNames[i];
            // An earlier entry of the same name wins. Testing for '=' keeps a longer name that
            // merely starts with this one from matching.
            if (!values_[i] && std::strncmp(text, n.text, n.length) == 0 && text[n.length] == '=') {
                // Points into the environment's own string, so a later change to the environment
                // can invalidate it.
                values_[i] = text + n.length + 1;
                if (--left == 0)
                    return;
                break;
            }
        }
    }
}
#endif

// The view refers to the caller's characters and must not outlive them.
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
    // A lone "+" is Unreadable, whereas blank text is Unset.
    if (s.empty())
        return {Number::Reading::Unreadable, 0};
    std::uint64_t value = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return {Number::Reading::Unreadable, 0};
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        // Checking after each digit keeps value at most 2147483647 before the next multiplication,
        // so the 64-bit arithmetic cannot wrap however long the text is.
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

Number readNumber(const Environment& environment, Variable variable, std::uint64_t least, const char* what) {
    const char* text = environment.value(variable);
    Number n = parseNumber(text, least);
    if (n.reading == Number::Reading::Unreadable) {
        // Null text reads as Unset, so text is not null here.
        std::fprintf(stderr, "%s=\"%.*s\" is not %s from %lu to %lu: the call is refused\n", nameOf(variable),
                     kShownLength, text, what, static_cast<unsigned long>(least),
                     static_cast<unsigned long>(kMaxNumber));
        std::fflush(stderr);
    }
    return n;
}

}  // namespace kavorm::settings
