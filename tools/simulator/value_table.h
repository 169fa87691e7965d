// The values file: the key-value pairs the simulated module serves and the
// fault modes of single keys.
//
//   # comment                 (and blank lines)
//   KEY=TEXT                  the text's bytes and a terminating zero
//   KEY=hex:00ff41            exactly these bytes (two hex digits each)
//   !KEY MODE[=ARG]...        fault modes for KEY (a key without blanks)
#pragma once

#include "behaviour.h"

#include <map>
#include <string>

namespace kavorm::simulator {

struct KeyEntry {
    bool hasValue = false;
    std::string bytes;    // the value's bytes as sent
    Behaviour behaviour;  // the key's own fault modes
};

struct ValueTable {
    std::map<std::string, KeyEntry> keys;
    size_t values = 0;  // keys that have a value
};

// Reads `text` (a whole values file). Returns an empty string, or the first
// error with its line number.
std::string parseValues(const std::string& text, ValueTable& table);

}  // namespace kavorm::simulator
