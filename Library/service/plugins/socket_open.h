// The connect of a read without a time limit.
#pragma once

#include "soapH.h"

namespace kavorm::exchange {

// Gives the context a connect of its own where no time limit is set (call
// it after the time limit has been applied): the runtime's (tcp_connect)
// puts the new socket in blocking mode before and after connecting, though
// a new socket is blocking and only a time limit makes it otherwise; on
// Linux that is two fcntl pairs, on Windows two FIONBIO ioctlsocket calls
// (under Wine each a request to its server). This one makes the same socket
// with the same options (send and receive buffers, Nagle off), on Windows
// starts WinSock as the runtime does, looks the host up and connects as the
// runtime does, with the same fault texts for each step that fails (on
// Windows the system's message text for the WinSock error), without those
// calls; a connect with anything else to do (a TLS endpoint, a proxy, a
// bound local address, UDP, a socket already open, a limit) is the
// runtime's.
void openSocketsDirectly(struct soap* soap);

}  // namespace kavorm::exchange
