// The connect of a read without a time limit, and on Windows the close of a
// read that ended well.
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

// The runtime shuts both directions of a connection down before it closes
// it. On Windows (call it on a new context) the shutdown is left out where
// the close alone ends the connection the same way: the exchange ended
// without an error and no received byte waits unread on the socket, so the
// close sends the end of the connection that the shutdown would have sent,
// and nothing follows it. Where bytes wait unread the close answers them
// with a reset, so the shutdown before it stays, as it stays after an
// exchange that failed and where the count of unread bytes cannot be had.
// Under Wine the shutdown is a request to its server, some 10 to 30 us of a
// 1 KiB read; the count costs less. Elsewhere nothing changes.
#ifdef _WIN32
void closeWithoutNeedlessShutdown(struct soap* soap);
#else
inline void closeWithoutNeedlessShutdown(struct soap*) {}
#endif

}  // namespace kavorm::exchange
