/*
 * Turns a code into words by trying -1, the table built from toolkit_codes.def, the HTTP range and
 * finally the bare number, so every code gets some text.
 */
#include "exchange_codes.h"

namespace kavorm::tools {
namespace {

struct CodeText {
    int code;
    const char* text;
};

// The exchange's toolkit codes.
const CodeText kCodes[] = {
#define KAVORM_TOOLKIT_CODE(code, text) {code, text},
#include "toolkit_codes.def"
#undef KAVORM_TOOLKIT_CODE
};

}  // namespace

std::string exchangeCodeText(int code, bool timeLimit) {
    if (code == -1)
        return timeLimit ? "the connection ended, or no reply came within the time limit"
                         : "the connection ended before the reply was complete";
    // The table goes before the HTTP range, so an entry numbered from 100 to 599 would win over
    // the HTTP wording.
    for (const CodeText& c : kCodes)
        if (c.code == code)
            return c.text;
    if (code >= 100 && code <= 599)
        return "the module answered with HTTP status " + std::to_string(code);
    return "toolkit error " + std::to_string(code);
}

}  // namespace kavorm::tools
