#include "output_format.h"

#include "byte_text.h"
#include "hex_text.h"

#include <cstdio>

namespace kavorm::get {

using kavorm::hex::toHex;

std::string escapedText(const std::string& value) {
    std::string bytes = value;
    if (!bytes.empty() && bytes.back() == '\0')
        bytes.pop_back();
    return kavorm::tools::escapedBytes(bytes);
}

std::string jsonString(const std::string& text) {
    std::string json = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            json.push_back('\\');
            json.push_back(static_cast<char>(c));
        } else if (c >= 0x20 && c < 0x7f) {
            json.push_back(static_cast<char>(c));
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            json += escaped;
        }
    }
    return json + "\"";
}

std::string formatResult(Format format, const std::string& host, const std::string& key, const ReadResult& r,
                         const std::string& reason, bool withHost) {
    const std::string prefix = withHost ? host + " " + key : key;
    switch (format) {
    case Format::Text: return r.ok ? prefix + " = \"" + escapedText(r.value) + "\"\n" : "";
    case Format::Hex: return r.ok ? prefix + " = " + toHex(r.value) + "\n" : "";
    case Format::Raw: return r.ok ? r.value : "";
    case Format::Json: {
        std::string text =
            r.ok && !r.value.empty() && r.value.back() == '\0' ? r.value.substr(0, r.value.size() - 1) : r.value;
        return "{\"host\":" + jsonString(host) + ",\"key\":" + jsonString(key) +
               ",\"ok\":" + (r.ok ? "true" : "false") + ",\"rc\":" + std::to_string(r.rc) +
               ",\"value\":" + (r.ok ? jsonString(text) : "null") +
               ",\"hex\":" + (r.ok ? "\"" + toHex(r.value) + "\"" : "null") +
               ",\"reason\":" + (r.ok ? "null" : jsonString(reason)) + "}\n";
    }
    }
    return "";
}

}  // namespace kavorm::get
