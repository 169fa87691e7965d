/*
 * Reads the values file line by line into a map from key to KeyEntry. Value lines and fault lines
 * for one key meet in the same entry, in either order. The first bad line ends the parse, with
 * earlier lines already applied.
 */
#include "value_table.h"

#include "hex_text.h"

#include <sstream>

namespace kavorm::simulator {
namespace {

std::string faultLine(const std::string& line, ValueTable& table) {
    std::istringstream words(line.substr(1));
    std::string key, mode;
    if (!(words >> key))
        return "a fault line needs a key: !KEY MODE...";
    // Creates the entry when the key is new, so a key can have fault modes without a value;
    // table.values does not count it.
    KeyEntry& entry = table.keys[key];
    bool any = false;
    while (words >> mode) {
        std::string error = applyMode(mode, entry.behaviour);
        if (!error.empty())
            return error;
        any = true;
    }
    return any ? "" : "a fault line needs at least one mode: !KEY MODE...";
}

}  // namespace

std::string parseValues(const std::string& text, ValueTable& table) {
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::string error;
        if (line[0] == '!') {
            error = faultLine(line, table);
        } else {
            // The first '=' splits the line: "a=b=c" gives key "a" and value "b=c".
            const auto eq = line.find('=');
            if (eq == std::string::npos) {
                error = "expected KEY=VALUE, KEY=hex:BYTES or !KEY MODE...";
            } else {
                KeyEntry& entry = table.keys[line.substr(0, eq)];
                std::string value = line.substr(eq + 1);
                if (value.rfind("hex:", 0) == 0) {
                    auto bytes = hex::fromHex(value.substr(4));
                    if (!bytes)
                        error = "malformed hex bytes \"" + value.substr(4) + "\"";
                    else
                        entry.bytes.assign(bytes->begin(), bytes->end());
                } else {
                    // "KEY=ab" stores three bytes.
                    entry.bytes = value + '\0';
                }
                // A repeated key replaces the bytes but is counted once.
                if (!entry.hasValue)
                    ++table.values;
                entry.hasValue = true;
            }
        }
        if (!error.empty())
            return "line " + std::to_string(number) + ": " + error;
    }
    return "";
}

}  // namespace kavorm::simulator
