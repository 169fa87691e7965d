#include "reasons.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kavorm::get {
namespace {

const char kCallError[] = "soap_call_VormCommonPrivate__GetConfigurationValue error : ";
const char kModuleError[] = "error : ";
const char kNoConnection[] = "connection impossible";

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

// The fault report's string: its second line, between the quotes.
std::string faultString(const std::string& report) {
    const auto open = report.find("\n\"");
    if (open == std::string::npos)
        return "";
    const auto close = report.find('"', open + 2);
    std::string text = report.substr(open + 2, close == std::string::npos ? std::string::npos : close - open - 2);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

std::string exchangeReason(int code, bool timeLimit) {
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

}  // namespace

std::string reasonOf(const ReadResult& r, bool timeLimit) {
    if (!r.problem.empty())
        return r.problem;
    const std::string rc = " (return code " + std::to_string(r.rc) + ")";
    if (r.out.rfind(kNoConnection, 0) == 0) {
        const std::string text = faultString(r.err);
        return std::string(kNoConnection) + (text.empty() ? "" : ": " + text) + rc;
    }
    if (r.out.rfind(kCallError, 0) == 0)
        return exchangeReason(std::atoi(r.out.c_str() + std::strlen(kCallError)), timeLimit) + rc;
    if (r.out.rfind(kModuleError, 0) == 0) {
        int returnValue = 0, syserrno = 0;
        if (std::sscanf(r.out.c_str(), "error : %d. syserrno : %d", &returnValue, &syserrno) == 2)
            return "module failure: iReturnValue " + std::to_string(returnValue) + ", syserrno " +
                   std::to_string(syserrno) + rc;
    }
    return "the read failed" + rc;
}

}  // namespace kavorm::get
