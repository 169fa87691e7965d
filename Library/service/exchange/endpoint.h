// The endpoint text the read hands to the runtime's connect.
#pragma once

#include "soapH.h"

namespace kavorm::exchange {

// Whether the runtime takes a host from every endpoint of `endpoints` (the
// connect tries the blank-separated endpoints in turn). For an endpoint
// without a host ("", ":5555", "::1:5555", "user@:5555") the runtime opens
// no connection and would use the process's standard input and output
// instead, so such a text must never reach the connect. Uses the context's
// endpoint fields as scratch; the connect sets them anew.
bool everyEndpointNamesHost(struct soap* soap, const char* endpoints);

// Sets a fresh context so that the runtime has no fallback to the process's
// standard input and output: without a socket, a send or receive fails.
void detachStandardStreams(struct soap* soap);

}  // namespace kavorm::exchange
