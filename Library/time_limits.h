// Opt-in time limits of one read, set by the environment variable
// KAVORM_TIMEOUT_MS. Unset (or 0) the context keeps the toolkit's defaults:
// no limit on the connect, a send or a receive.
#pragma once

#include "soapH.h"

namespace kavorm::time_limits {

// The limit in milliseconds that a value of KAVORM_TIMEOUT_MS asks for: a
// decimal number of milliseconds, values beyond 2^31 - 1 capped there.
// Null, empty, 0 or any other text: 0, no limit.
long parseMilliseconds(const char* text);

// The runtime's unit for a timeout of `milliseconds`: negative values count
// microseconds, positive ones seconds (rounded up where microseconds no
// longer fit its int).
int runtimeTimeout(long milliseconds);

// Reads KAVORM_TIMEOUT_MS now and bounds the context's connect, each send
// and each receive by it.
void apply(struct soap* soap);

// After a failed connect: a connect that ran out of time carries no system
// error number; its fault string becomes the text for error number 0,
// "Operation interrupted or timed out", as for any socket step without one.
void reportExpiredConnect(struct soap* soap);

}  // namespace kavorm::time_limits
