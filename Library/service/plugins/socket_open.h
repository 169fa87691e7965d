// The connect of a read without a time limit.
#pragma once

#include "soapH.h"

namespace kavorm::exchange {

// Gives the context a connect of its own where no time limit is set (call
// it after the time limit has been applied): on Linux the runtime's
// (tcp_connect) puts the new socket in blocking mode before and after
// connecting, two fcntl pairs each time, though a new socket is blocking and
// only a time limit makes it otherwise. This one makes the same socket with
// the same options (send and receive buffers, Nagle off), looks the host up
// and connects as the runtime does, with the same fault texts for each step
// that fails, without the four calls; a connect with anything else to do (a
// TLS endpoint, a proxy, a bound local address, UDP, a socket already open,
// a limit) is the runtime's. Elsewhere nothing changes.
void openSocketsDirectly(struct soap* soap);

}  // namespace kavorm::exchange
