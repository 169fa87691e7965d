#include "exchange_codes.h"

namespace kavorm::tools {
namespace {

struct CodeText {
    int code;
    const char* text;
};

// The exchange's toolkit codes.
// clang-format off
const CodeText kCodes[] = {
    {1, "the module answered with a SOAP Fault \"Client\""},
    {2, "the module answered with a SOAP Fault \"Server\""},
    {3, "the reply is not the expected message (tag mismatch)"},
    {4, "the reply holds a malformed number or a wrong type"},
    {5, "the reply is not well-formed XML"},
    {6, "the reply's SOAP Body is empty"},
    {7, "an array item of the reply lies outside the array"},
    {8, "the reply has a must-understand header or a MustUnderstand fault"},
    {12, "the module answered with a SOAP Fault"},
    {14, "the reply is an HTTP 200 without a body"},
    {20, "out of memory while reading the reply"},
    {22, "an HTTP header line of the reply is too long"},
    {24, "the reply holds a duplicate identifier"},
    {25, "the reply refers to a missing identifier"},
    {26, "the reply refers to a value of another type"},
    {29, "the reply's HTTP status line or chunk framing is malformed"},
    {31, "the reply's HTTP content is compressed"},
    {32, "the reply is a DIME attachment package"},
    {36, "the reply is a MIME attachment package"},
    {39, "the reply is of another SOAP version"},
    {44, "the reply holds too many attribute names or identifiers"},
};
// clang-format on

}  // namespace

std::string exchangeCodeText(int code, bool timeLimit) {
    if (code == -1)
        return timeLimit ? "the connection ended, or no reply came within the time limit"
                         : "the connection ended before the reply was complete";
    for (const CodeText& c : kCodes)
        if (c.code == code)
            return c.text;
    if (code >= 100 && code <= 599)
        return "the module answered with HTTP status " + std::to_string(code);
    return "toolkit error " + std::to_string(code);
}

}  // namespace kavorm::tools
