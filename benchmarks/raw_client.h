// The raw client beside which the library is measured: it sends given
// request bytes on a new loopback connection, with the socket options the
// library's connection uses, and reads the reply to its end without looking
// at it.
#pragma once

#include <cstdint>
#include <string>

namespace kavorm::bench {

// Starts the socket layer where the platform needs it; false on failure.
bool startSockets();

// One exchange with 127.0.0.1:`port`: connect, send `request`, read until
// the module closes its side. Returns the number of reply bytes read, or -1
// when the connection or a transfer failed.
long long rawExchange(std::uint16_t port, const std::string& request);

}  // namespace kavorm::bench
