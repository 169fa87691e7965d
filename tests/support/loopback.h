// TCP sockets on loopback for the tests' stand-ins: the fake module, ports
// that refuse or hold connections, the benchmark's module.
#pragma once

#include <cstdint>

namespace kavorm::test {

struct LoopbackSocket {
    int fd = -1;
    uint16_t port = 0;
};

// A TCP socket bound to 127.0.0.1 on a port the kernel chooses, listening
// with `backlog` pending connections, or only bound (connections to it are
// refused) when `backlog` is negative. Throws std::runtime_error when it
// cannot be made.
LoopbackSocket loopbackSocket(int backlog);

}  // namespace kavorm::test
