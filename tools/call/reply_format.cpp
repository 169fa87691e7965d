/*
 * Renders an Outcome in two ways: textOf walks the reply's fields with textLines, jsonOf with
 * jsonFields, and both recurse into embedded records. Both sort a field in the same order: absent,
 * embedded, bytes, and number for the rest. The kind thus decides which member of a Shown is read.
 * No state is kept between calls.
 */
#include "reply_format.h"

#include "byte_text.h"
#include "hex_text.h"

#include <cmath>
#include <cstdio>

namespace kavorm::call {
namespace {

using catalogue::Kind;
using catalogue::Shown;
using tools::jsonString;

// The kinds whose value is read from `bytes`. A kind that is neither here nor embedded is printed
// from `number`.
bool isBytes(Kind kind) {
    return kind == Kind::ByteArray || kind == Kind::OptionalByteArray || kind == Kind::OptionalBase64 ||
           kind == Kind::Fixed16 || kind == Kind::Fixed32;
}

// "TEXT" or hex:BYTES, as kavorm-call takes byte values back.
std::string bytesText(const std::string& bytes) {
    // Only one terminating zero is dropped, and only from this copy; the hex form keeps all bytes.
    // 'a', 'b', 0 becomes "ab" in quotes, while 'a', 0, 0 still holds a zero after the cut and
    // goes out as the hex of all three bytes.
    std::string text = bytes;
    if (!text.empty() && text.back() == '\0')
        text.pop_back();
    for (unsigned char c : text)
        if (c < 0x20 || c > 0x7e)
            return "hex:" + hex::toHex(bytes);
    return "\"" + kavorm::tools::escapedBytes(text) + "\"";
}

void textLines(const std::vector<Shown>& fields, int depth, std::string& out) {
    const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    for (const Shown& f : fields) {
        // Tested before the kind, so an absent embedded record reads "(absent)" and not as a name
        // with nothing below it.
        if (!f.present)
            out += indent + f.name + " = (absent)\n";
        else if (catalogue::embedded(f.kind)) {
            out += indent + f.name + "\n";
            textLines(f.fields, depth + 1, out);
        } else if (isBytes(f.kind))
            out += indent + f.name + " = " + bytesText(f.bytes) + "\n";
        else
            out += indent + f.name + " = " + f.number + "\n";
    }
}

// The number's text goes out unquoted, so it must already be a valid JSON number. A double is
// parsed only to find the values JSON cannot write: "nan" goes out as a string, "1.5" as it is.
std::string jsonNumber(const Shown& f) {
    if (f.kind != Kind::Double)
        return f.number;
    const double d = std::strtod(f.number.c_str(), nullptr);
    return std::isfinite(d) ? f.number : jsonString(f.number);  // JSON has no NaN or infinities
}

std::string jsonFields(const std::vector<Shown>& fields) {
    std::string json = "{";
    for (const Shown& f : fields) {
        // Longer than the opening brace means that a field was already written, so a comma is due.
        if (json.size() > 1)
            json += ",";
        json += jsonString(f.name) + ":{\"type\":" + jsonString(catalogue::typeName(f.kind));
        if (!f.present)
            json += ",\"value\":null";
        else if (catalogue::embedded(f.kind))
            json += ",\"fields\":" + jsonFields(f.fields);
        else if (isBytes(f.kind))
            json += ",\"text\":" + jsonText(f.bytes) + ",\"hex\":\"" + hex::toHex(f.bytes) + "\"";
        else
            json += ",\"value\":" + jsonNumber(f);
        json += "}";
    }
    return json + "}";
}

// Empty text stands for "nothing there", so an empty string cannot be told from a missing one in
// the output.
std::string jsonOrNull(const std::string& text) { return text.empty() ? "null" : jsonString(text); }
std::string jsonOrNull(const std::optional<int>& n) { return n ? std::to_string(*n) : "null"; }

}  // namespace

std::string jsonText(const std::string& bytes) {
    std::string text = bytes;
    if (!text.empty() && text.back() == '\0')
        text.pop_back();
    return tools::isUtf8(text) ? jsonString(text) : "null";
}

std::string textOf(const Outcome& o, bool withHost) {
    // An element outside the vocabulary has a name but no record, and prints nothing here; jsonOf
    // still gives its name under "reply".
    if (o.replyElement.empty() || !o.reply)
        return "";
    std::string out = (withHost ? o.host + " " : "") + o.replyElement + "\n";
    textLines(o.fields, 1, out);
    return out;
}

// `fields` and `status` depend on `o.reply`, the fault on its code alone: a fault string without a
// code is left out. `o.request` must not be null. The closing newline keeps a fleet's output at
// one object per line.
std::string jsonOf(const Outcome& o) {
    std::string json = "{\"host\":" + jsonString(o.host) + ",\"request\":" + jsonString(o.request->name) +
                       ",\"reply\":" + jsonOrNull(o.replyElement) +
                       ",\"fields\":" + (o.reply ? jsonFields(o.fields) : "null") + ",\"status\":" +
                       (o.reply ? "{\"iReturnValue\":" + jsonOrNull(o.status.returnValue) +
                                      ",\"syserrno\":" + jsonOrNull(o.status.syserrno) + "}"
                                : "null") +
                       ",\"fault\":" +
                       (o.faultCode.empty() ? "null"
                                            : "{\"code\":" + jsonString(o.faultCode) +
                                                  ",\"string\":" + jsonString(o.faultString) + "}") +
                       ",\"ok\":" + (o.ok ? "true" : "false") + ",\"rc\":" + std::to_string(o.rc) +
                       ",\"reason\":" + (o.ok ? "null" : jsonString(o.reason)) + "}\n";
    return json;
}

}  // namespace kavorm::call
