#include "value_table.h"

#include <sstream>

namespace kavorm::simulator {
namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string faultLine(const std::string& line, ValueTable& table) {
    std::istringstream words(line.substr(1));
    std::string key, mode;
    if (!(words >> key))
        return "a fault line needs a key: !KEY MODE...";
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

std::optional<std::string> hexBytes(const std::string& text) {
    if (text.size() % 2)
        return std::nullopt;
    std::string bytes;
    for (size_t i = 0; i < text.size(); i += 2) {
        int high = hexDigit(text[i]), low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes.push_back(static_cast<char>(high * 16 + low));
    }
    return bytes;
}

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
            const auto eq = line.find('=');
            if (eq == std::string::npos) {
                error = "expected KEY=VALUE, KEY=hex:BYTES or !KEY MODE...";
            } else {
                KeyEntry& entry = table.keys[line.substr(0, eq)];
                std::string value = line.substr(eq + 1);
                if (value.rfind("hex:", 0) == 0) {
                    auto bytes = hexBytes(value.substr(4));
                    if (!bytes)
                        error = "malformed hex bytes \"" + value.substr(4) + "\"";
                    else
                        entry.bytes = *bytes;
                } else {
                    entry.bytes = value + '\0';
                }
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
