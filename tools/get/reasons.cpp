/*
 * Finds the cause of a failed read by matching the start of the captured standard output against
 * known messages. reasonOf() takes the tool's own problem text first, then tries a failed
 * connection, a failed call and a module failure, and falls back to a general sentence. For a
 * failed connection the detail comes from standard error, through faultString() or refusalLine().
 */
#include "reasons.h"

#include "exchange_codes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kavorm::get {
namespace {

// Compared at the start of the output only, so the "error : " inside this text is not taken for a
// module failure. The number for atoi follows its last space directly.
const char kCallError[] = "soap_call_VormCommonPrivate__GetConfigurationValue error : ";
const char kModuleError[] = "error : ";
const char kNoConnection[] = "connection impossible";

// The line with which the library refuses a call for a setting it cannot
// read ("KAVORM_TIMEOUT_MS=... the call is refused"); empty when there is none.
std::string refusalLine(const std::string& err) {
    const auto end = err.find(": the call is refused");
    if (end == std::string::npos)
        return "";
    // With a line break at 1 and the marker at 11, the text taken is the 9 characters from 2 to
    // 10; without a line break it starts at 0.
    const auto start = err.rfind('\n', end);
    return err.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1));
}

// The fault report's string: its second line, between the quotes.
std::string faultString(const std::string& report) {
    const auto open = report.find("\n\"");
    if (open == std::string::npos)
        return "";
    // Without a closing quote the rest of the report is taken, and its line breaks are trimmed
    // below.
    const auto close = report.find('"', open + 2);
    std::string text = report.substr(open + 2, close == std::string::npos ? std::string::npos : close - open - 2);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

}  // namespace

std::string reasonOf(const ReadResult& r, bool timeLimit) {
    if (!r.problem.empty())
        return r.problem;
    const std::string rc = " (return code " + std::to_string(r.rc) + ")";
    if (r.out.rfind(kNoConnection, 0) == 0) {
        std::string text = faultString(r.err);
        if (text.empty() && !(text = refusalLine(r.err)).empty())
            text = "the library refused the call: " + text;
        return std::string(kNoConnection) + (text.empty() ? "" : ": " + text) + rc;
    }
    if (r.out.rfind(kCallError, 0) == 0)
        return kavorm::tools::exchangeCodeText(std::atoi(r.out.c_str() + std::strlen(kCallError)), timeLimit) + rc;
    if (r.out.rfind(kModuleError, 0) == 0) {
        int returnValue = 0, syserrno = 0;
        // Both numbers must be there: "error : -1. syserrno : 5" gives -1 and 5, while a partial
        // match falls through to the general sentence.
        if (std::sscanf(r.out.c_str(), "error : %d. syserrno : %d", &returnValue, &syserrno) == 2)
            return "module failure: iReturnValue " + std::to_string(returnValue) + ", syserrno " +
                   std::to_string(syserrno) + rc;
    }
    return "the read failed" + rc;
}

}  // namespace kavorm::get
