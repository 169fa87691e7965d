// The raw clients beside which the library is measured: each sends given
// request bytes on a new loopback connection and reads the reply to its end
// without looking at it, one with the system's default socket options, one
// with the options the library's connection uses. The third, the minimal
// reader's exchange, is the second one with the reply scanned as it arrives;
// the tag scan's, the second one with only its tags found.
#pragma once

#include "minimal_reader.h"

#include <cstdint>
#include <string>

namespace kavorm::bench {

// Starts the socket layer where the platform needs it; false on failure.
bool startSockets();

enum class SocketOptions {
    Default,  // the system's buffers, Nagle on, receives of 65536 bytes
    Library,  // 65536-byte socket buffers, Nagle off, receives of 65536 bytes
};

// One exchange with 127.0.0.1:`port`: connect, send `request`, read until
// the module closes its side. Returns the number of reply bytes read, or -1
// when the connection or a transfer failed.
long long rawExchange(std::uint16_t port, const std::string& request, SocketOptions options);

// The exchange with the library's socket options, with `busyNsPer64KiB`
// nanoseconds of busy waiting after each receive for every 65536 bytes it
// returned: what a reader that spends that much time on each receive's
// bytes costs at least, however it reads them. Returns what rawExchange
// returns.
long long busyExchange(std::uint16_t port, const std::string& request, long long busyNsPer64KiB);

// The exchange with the library's socket options, every "<" and ">" of each
// receive found and counted with `vector` (tag_count.h) into `tags`: less
// than any correct reader has to do with the bytes. Returns what
// rawExchange returns.
long long tagScanExchange(std::uint16_t port, const std::string& request, Vector vector, long long& tags);

// The same exchange with the library's socket options, each receive handed
// to `reader`. True when the reply read whole and as expected (the value in
// the reader's buffer); false when the connection or a transfer failed or
// the reader refused the reply (its error() says why).
bool minimalExchange(std::uint16_t port, const std::string& request, MinimalReader& reader);

}  // namespace kavorm::bench
