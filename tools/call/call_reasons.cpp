/*
 * Words the reasons that callHost stores in its Outcome, one function for each stage at which a
 * call can fail.
 */
#include "call_reasons.h"

#include "exchange_codes.h"

#include <cstring>

namespace kavorm::call {

std::string connectReason(const std::string& faultString) {
    return "connection impossible" + (faultString.empty() ? "" : ": " + faultString);
}

std::string exchangeReason(int code, bool timeLimit, const std::string& faultCode, const std::string& faultString) {
    // These codes are worded as a fault only if a fault code came with them; otherwise they get
    // the general text like the rest.
    if (code == 1 || code == 2 || code == 8 || code == 12 || code == 39) {
        if (!faultCode.empty())
            return "the module answered with a SOAP Fault \"" + faultCode + "\"" +
                   (faultString.empty() ? "" : ": " + faultString);
    }
    return tools::exchangeCodeText(code, timeLimit);
}

std::string moduleFailureReason(int returnValue, const std::optional<int>& syserrno) {
    std::string text = "module failure: iReturnValue " + std::to_string(returnValue);
    // Tests for presence, not for zero: a syserrno of 0 is printed too.
    if (syserrno)
        text += ", syserrno " + std::to_string(*syserrno) + " (" + std::strerror(*syserrno) + ")";
    return text;
}

}  // namespace kavorm::call
