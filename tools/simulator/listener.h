// The simulator's listening socket and its accept loop: a thread per
// connection, at most a given number at once.
#pragma once

#include "connection.h"

#include <string>

namespace kavorm::simulator {

struct ListenResult {
    int fd = -1;
    std::string address;  // "ADDR:PORT" or "[ADDR]:PORT" as really bound
    std::string error;
};

// Binds and listens on `bind` (a numeric IPv4 or IPv6 address, or a name
// the system's hosts file knows) and `port` (0: any free port).
ListenResult listenOn(const std::string& bind, int port);

// Accepts and serves connections until the stop; then ends the connections
// still open and returns when their threads are done.
void serve(int listener, int maxClients, const ServiceSettings& settings);

}  // namespace kavorm::simulator
