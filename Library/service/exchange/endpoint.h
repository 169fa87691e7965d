// The endpoint text the read hands to the runtime's connect.
#pragma once

#include "soapH.h"

namespace kavorm::exchange {

// Whether the runtime takes a host, and a port number where a port is given,
// from every endpoint of `endpoints` (the connect tries the blank-separated
// endpoints in turn). For an endpoint without a host ("", ":5555",
// "::1:5555", "user@:5555") the runtime opens no connection and would use
// the process's standard input and output instead, so such a text must never
// reach the connect; nor one whose port text is not 1 to 65535 in digits
// only ("host:0", "host:70000", "host:5555abc", "host:"), which the runtime
// would take as another port (70000 as 4464, "5555abc" as 5555). Uses the
// context's endpoint fields as scratch; the connect sets them anew.
bool everyEndpointNamesHostAndPort(struct soap* soap, const char* endpoints);

// Sets a fresh context so that the runtime has no fallback to the process's
// standard input and output: without a socket, a send or receive fails.
void detachStandardStreams(struct soap* soap);

}  // namespace kavorm::exchange
