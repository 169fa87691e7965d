/*
 * Builds the standard output text for one read result in the chosen format. Text and JSON values
 * lose one terminating zero first, while hex and raw keep every byte. A failed read gives an empty
 * string except in JSON, where value and hex become null and the reason is filled in.
 */
#include "output_format.h"

#include "byte_text.h"
#include "hex_text.h"

namespace kavorm::get {
namespace {

using kavorm::hex::toHex;
using kavorm::tools::jsonString;

// Takes off one zero at most: "ab" with two zeros after it keeps one of them.
std::string withoutTerminatingZero(const std::string& value) {
    return !value.empty() && value.back() == '\0' ? value.substr(0, value.size() - 1) : value;
}

// The value as JSON text where its bytes are UTF-8; else null (its hex is
// always there).
std::string jsonValue(const std::string& value) {
    const std::string text = withoutTerminatingZero(value);
    return tools::isUtf8(text) ? jsonString(text) : "null";
}

}  // namespace

std::string escapedText(const std::string& value) { return tools::escapedBytes(withoutTerminatingZero(value)); }

std::string formatResult(Format format, const std::string& host, const std::string& key, const ReadResult& r,
                         const std::string& reason, bool withHost) {
    const std::string prefix = withHost ? host + " " + key : key;
    switch (format) {
    case Format::Text: return r.ok ? prefix + " = \"" + escapedText(r.value) + "\"\n" : "";
    case Format::Hex: return r.ok ? prefix + " = " + toHex(r.value) + "\n" : "";
    case Format::Raw: return r.ok ? r.value : "";
    case Format::Json:
        return "{\"host\":" + jsonString(host) + ",\"key\":" + jsonString(key) +
               ",\"ok\":" + (r.ok ? "true" : "false") + ",\"rc\":" + std::to_string(r.rc) +
               ",\"value\":" + (r.ok ? jsonValue(r.value) : "null") +
               ",\"hex\":" + (r.ok ? "\"" + toHex(r.value) + "\"" : "null") +
               ",\"reason\":" + (r.ok ? "null" : jsonString(reason)) + "}\n";
    }
    // Reached only by a value outside the four enumerators, as each case above returns.
    return "";
}

}  // namespace kavorm::get
