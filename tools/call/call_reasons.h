// Why a call failed, in words.
#pragma once

#include <optional>
#include <string>

namespace kavorm::call {

// A connect that failed, with the runtime's fault string.
std::string connectReason(const std::string& faultString);

// A failed exchange: the toolkit's code, and for a SOAP Fault its code and
// string.
std::string exchangeReason(int code, bool timeLimit, const std::string& faultCode, const std::string& faultString);

// A reply with a non-zero iReturnValue.
std::string moduleFailureReason(int returnValue, const std::optional<int>& syserrno);

}  // namespace kavorm::call
