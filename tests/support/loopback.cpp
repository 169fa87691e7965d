#include "support/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace kavorm::test {

LoopbackSocket loopbackSocket(int backlog) {
    LoopbackSocket s;
    s.fd = socket(AF_INET, SOCK_STREAM, 0);
    if (s.fd < 0)
        throw std::runtime_error("socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    // The zero port in addr makes bind choose a free one, which getsockname can report only
    // afterwards.
    if (bind(s.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        (backlog >= 0 && listen(s.fd, backlog) != 0) ||
        getsockname(s.fd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        close(s.fd);
        throw std::runtime_error("bind/listen on loopback");
    }
    s.port = ntohs(addr.sin_port);
    return s;
}

}  // namespace kavorm::test
