#include "output_format.h"

#include <cstdio>

namespace kavorm::get {

std::string escapedText(const std::string& value) {
    std::string bytes = value;
    if (!bytes.empty() && bytes.back() == '\0')
        bytes.pop_back();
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

std::string hexText(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) {
        text.push_back(digits[c >> 4]);
        text.push_back(digits[c & 15]);
    }
    return text;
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
    case Format::Text:
        return r.ok ? prefix + " = \"" + escapedText(r.value) + "\"\n" : "";
    case Format::Hex:
        return r.ok ? prefix + " = " + hexText(r.value) + "\n" : "";
    case Format::Raw:
        return r.ok ? r.value : "";
    case Format::Json: {
        std::string text = r.ok && !r.value.empty() && r.value.back() == '\0' ? r.value.substr(0, r.value.size() - 1)
                                                                            : r.value;
        return "{\"host\":" + jsonString(host) + ",\"key\":" + jsonString(key) +
               ",\"ok\":" + (r.ok ? "true" : "false") + ",\"rc\":" + std::to_string(r.rc) +
               ",\"value\":" + (r.ok ? jsonString(text) : "null") + ",\"hex\":" +
               (r.ok ? "\"" + hexText(r.value) + "\"" : "null") +
               ",\"reason\":" + (r.ok ? "null" : jsonString(reason)) + "}\n";
    }
    }
    return "";
}

}  // namespace kavorm::get
