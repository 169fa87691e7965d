// What the configuration-value read makes of the exchange's result: its
// return code, its diagnostic line and the copy of the value.
#pragma once

#include "soapH.h"

namespace kavorm {

// `rc` is the exchange's toolkit code, `reply` the reply read when it is 0.
// A failed exchange prints "soap_call_VormCommonPrivate__GetConfigurationValue
// error : <rc>" and gives rc - 10; a module status other than 0 prints
// "error : <iReturnValue>. syserrno : <syserrno> " and gives syserrno - 20
// (both wrapping around as 32-bit arithmetic does); otherwise the first
// min(iValueSize, item count) bytes go to pValue and the result is 0.
int readOutcome(int rc, const VormCommonPrivate__ByteArrayResponse& reply, char* pValue, int iValueSize);

}  // namespace kavorm
