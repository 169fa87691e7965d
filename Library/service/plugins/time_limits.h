// The opt-in time limit of one read, set by the environment variable
// KAVORM_TIMEOUT_MS: a number of milliseconds that bounds the whole call
// from its set-up on, the connect, the send of the request and the whole
// reply together (a deadline, not a wait per step). Unset, blank or 0, the
// context keeps the toolkit's defaults: no limit anywhere.
#pragma once

#include "settings.h"
#include "soapH.h"

namespace kavorm::time_limits {

// The runtime's unit for a timeout of `milliseconds`: negative values count
// microseconds, positive ones seconds (rounded up where microseconds no
// longer fit its int); 0 for no limit.
int runtimeTimeout(long long milliseconds);

// Reads KAVORM_TIMEOUT_MS from `environment` (the call's settings, taken
// once). A value that cannot be read (settings.h) refuses the call: false,
// with the reason on standard error. Otherwise the call is bounded from now
// by the limit it sets, if any: the connect by the runtime's connect
// timeout, every send and receive by the receive chain's deadline
// (receive_chain.h).
bool apply(struct soap* soap, const settings::Environment& environment);

// After a failed connect: a connect that ran out of time carries no system
// error number; its fault string becomes the text for error number 0,
// "Operation interrupted or timed out", as for any socket step without one.
void reportExpiredConnect(struct soap* soap);

}  // namespace kavorm::time_limits
