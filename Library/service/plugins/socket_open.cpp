#include "service/plugins/socket_open.h"

#ifndef _WIN32
#  include <atomic>
#  include <cerrno>
#  include <cstdio>
#  include <cstring>
#  include <netdb.h>
#  include <netinet/in.h>
#  include <netinet/tcp.h>
#  include <sys/socket.h>
#endif

namespace kavorm::exchange {

#ifndef _WIN32
namespace {

using Open = SOAP_SOCKET (*)(struct soap*, const char*, const char*, int);

// The runtime's connect (the same function for every context), for the
// connects this one leaves to it.
std::atomic<Open> runtimeOpen{nullptr};

// Tries of a connect whose local address is in use, as the runtime's.
constexpr int kAddressInUseRetries = 10;

// The runtime's texts for a failed step: the system's text for the error
// number, or for a name lookup the resolver's.
const char* systemText(struct soap* soap) {
    *soap->msgbuf = '\0';
    return strerror_r(soap->errnum, soap->msgbuf, sizeof soap->msgbuf);
}

const char* lookupText(struct soap* soap) {
    switch (soap->errnum) {
    case HOST_NOT_FOUND: return "Host not found";
    case TRY_AGAIN: return "Try Again";
    case NO_RECOVERY: return "No Recovery";
    case NO_DATA: return "No Data";
    default: std::snprintf(soap->msgbuf, sizeof soap->msgbuf, "TCP/UDP IP error %d", soap->errnum); return soap->msgbuf;
    }
}

SOAP_SOCKET fail(struct soap* soap, const char* text, const char* detail, SOAP_SOCKET socket) {
    soap_set_receiver_error(soap, text, detail, SOAP_TCP_ERROR);
    if (soap_valid_socket(socket))
        soap->fclosesocket(soap, socket);
    return soap->socket = SOAP_INVALID_SOCKET;
}

// A socket option the runtime sets, or the fault it reports when it cannot.
bool setOption(struct soap* soap, SOAP_SOCKET socket, int level, int name, int value, const char* detail) {
    if (setsockopt(socket, level, name, &value, sizeof value) == 0)
        return true;
    soap->errnum = errno;
    fail(soap, systemText(soap), detail, socket);
    return false;
}

// What tcp_connect does for a TCP connect over IPv4 without time limits,
// proxy, local address, TLS or open socket, in its order.
SOAP_SOCKET openDirectly(struct soap* soap, const char* endpoint, const char* host, int port) {
    const Open runtime = runtimeOpen.load(std::memory_order_relaxed);
    if (!runtime)
        return SOAP_INVALID_SOCKET;
    if (soap->connect_timeout || soap->recv_timeout || soap->send_timeout || soap_valid_socket(soap->socket) ||
        (soap->omode & SOAP_IO_UDP) || soap->proxy_host || soap->client_addr || soap->client_addr_ipv6 ||
        soap->client_port >= 0 || soap->client_interface || soap->connect_flags ||
        (endpoint && !soap_tag_cmp(endpoint, "https:*")))
        return runtime(soap, endpoint, host, port);
    soap->errnum = 0;
    soap->errmode = 0;
    const int on = 1;
    for (int retries = kAddressInUseRetries;;) {
        const SOAP_SOCKET socket = soap->socket = ::socket(AF_INET, SOCK_STREAM, 0);
        if (!soap_valid_socket(socket)) {
            soap->errnum = errno;
            return fail(soap, systemText(soap), "socket failed in tcp_connect()", SOAP_INVALID_SOCKET);
        }
        if (((soap->keep_alive || soap->tcp_keep_alive) &&
             !setOption(soap, socket, SOL_SOCKET, SO_KEEPALIVE, on,
                        "setsockopt SO_KEEPALIVE failed in tcp_connect()")) ||
            (soap->sndbuf > 0 && !setOption(soap, socket, SOL_SOCKET, SO_SNDBUF, soap->sndbuf,
                                            "setsockopt SO_SNDBUF failed in tcp_connect()")) ||
            (soap->rcvbuf > 0 && !setOption(soap, socket, SOL_SOCKET, SO_RCVBUF, soap->rcvbuf,
                                            "setsockopt SO_RCVBUF failed in tcp_connect()")) ||
            (soap->tcp_keep_idle &&
             !setOption(soap, socket, IPPROTO_TCP, TCP_KEEPIDLE, static_cast<int>(soap->tcp_keep_idle),
                        "setsockopt TCP_KEEPIDLE failed in tcp_connect()")) ||
            (soap->tcp_keep_intvl &&
             !setOption(soap, socket, IPPROTO_TCP, TCP_KEEPINTVL, static_cast<int>(soap->tcp_keep_intvl),
                        "setsockopt TCP_KEEPINTVL failed in tcp_connect()")) ||
            (soap->tcp_keep_cnt &&
             !setOption(soap, socket, IPPROTO_TCP, TCP_KEEPCNT, static_cast<int>(soap->tcp_keep_cnt),
                        "setsockopt TCP_KEEPCNT failed in tcp_connect()")) ||
            !setOption(soap, socket, IPPROTO_TCP, TCP_NODELAY, on, "setsockopt TCP_NODELAY failed in tcp_connect()"))
            return SOAP_INVALID_SOCKET;
        soap->peerlen = sizeof soap->peer.in;
        std::memset(&soap->peer.in, 0, sizeof soap->peer.in);
        soap->peer.in.sin_family = AF_INET;
        soap->errmode = 2;
        if (soap->fresolve(soap, host, &soap->peer.in.sin_addr))
            return fail(soap, lookupText(soap), "get host by name failed in tcp_connect()", socket);
        soap->peer.in.sin_port = htons(static_cast<short>(port));
        soap->errmode = 0;
        int error = 0;
        while (::connect(socket, &soap->peer.addr, sizeof soap->peer.in) != 0) {
            error = errno;
            if (error != EINTR)
                break;
        }
        if (error == EADDRINUSE) {
            soap->fclosesocket(soap, socket);
            if (retries-- > 0)
                continue;
        }
        if (error && error != EINTR) {
            soap->errnum = error;
            return fail(soap, systemText(soap), "connect failed in tcp_connect()",
                        error == EADDRINUSE ? SOAP_INVALID_SOCKET : socket);
        }
        soap->imode &= ~SOAP_ENC_SSL;
        soap->omode &= ~SOAP_ENC_SSL;
        return socket;
    }
}

}  // namespace

void openSocketsDirectly(struct soap* soap) {
    if (soap->connect_timeout || soap->recv_timeout || soap->send_timeout || soap->fopen == openDirectly)
        return;
    runtimeOpen.store(soap->fopen, std::memory_order_relaxed);
    soap->fopen = openDirectly;
}
#else
void openSocketsDirectly(struct soap*) {}
#endif

}  // namespace kavorm::exchange
