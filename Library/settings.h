// The library's run-time settings, read from the environment at every call.
// A setting never fails open: blanks around a value are ignored, an unset or
// blank value leaves the setting at its default, and a value that cannot be
// read exactly as the setting's number refuses the call (the read returns -1
// without connecting) with one line on standard error that names the
// variable. Nothing is guessed, capped or silently replaced by a default.
#pragma once

#include <cstdint>
#include <string_view>

namespace kavorm::settings {

// The largest number any setting takes: every target reads it alike.
constexpr std::uint64_t kMaxNumber = 2147483647;

// The environment variables of the settings.
enum class Variable { MaxReplyBytes, TimeoutMs, ServiceUriBase };
constexpr int kVariables = 3;

// "KAVORM_MAX_REPLY_BYTES", "KAVORM_TIMEOUT_MS", "KAVORM_SERVICE_URI_BASE".
const char* nameOf(Variable variable);

// The values of every setting's variable as the environment holds them when
// it is made: what getenv gives for each (null when unset). A call makes one
// and reads each setting from it. Where the C library keeps the environment
// in `environ`, all are taken in one pass over it, each from the first entry
// of its name as getenv takes it; on Windows, whose C run-time finds names
// in any letter case, each from its own getenv.
class Environment {
  public:
    Environment();
    const char* value(Variable variable) const { return values_[static_cast<int>(variable)]; }

  private:
    const char* values_[kVariables] = {};
};

struct Number {
    enum class Reading { Unset, Value, Unreadable } reading;
    std::uint64_t value;  // with Reading::Value
};

// `text` as a setting's number from `least` to kMaxNumber: after blanks
// (space, tab, line ends, vertical tab, form feed) are taken off both ends,
// nothing (Unset) or an optional "+" followed by decimal digits only, whose
// value lies in the range. Anything else is Unreadable: a "-", a unit, an
// exponent, a fraction, hexadecimal, a blank inside, a value out of range.
Number parseNumber(const char* text, std::uint64_t least);

// Reads the variable's value in `environment` as parseNumber does; an
// Unreadable value is reported on standard error as
//   <name>="<value>" is not <what> from <least> to 2147483647: the call is refused
Number readNumber(const Environment& environment, Variable variable, std::uint64_t least, const char* what);

// Reports on standard error that the call is refused for the variable `name`
// and the `reason` given.
void reportRefused(const char* name, const char* reason);

// `text` (null: empty) without the blanks at both ends.
std::string_view trim(const char* text);

}  // namespace kavorm::settings
