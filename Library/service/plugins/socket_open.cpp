#include "service/plugins/socket_open.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#ifndef _WIN32
#  include <cerrno>
#  include <netdb.h>
#  include <netinet/in.h>
#  include <netinet/tcp.h>
#  include <sys/socket.h>
#endif

namespace kavorm::exchange {

namespace {

using Open = SOAP_SOCKET (*)(struct soap*, const char*, const char*, int);

// The runtime's connect (the same function for every context), for the
// connects this one leaves to it.
std::atomic<Open> runtimeOpen{nullptr};

// Tries of a connect whose local address is in use, as the runtime's.
constexpr int kAddressInUseRetries = 10;

// What the system says of a failed socket call, in the runtime's terms.
#ifdef _WIN32
int lastSocketError() { return WSAGetLastError(); }
constexpr int kInterrupted = WSAEINTR;
constexpr int kAddressInUse = WSAEADDRINUSE;
#else
int lastSocketError() { return errno; }
constexpr int kInterrupted = EINTR;
constexpr int kAddressInUse = EADDRINUSE;
#endif

// The runtime's texts for a failed step: the system's text for the error
// number (on Windows its message text, line break included), or for a name
// lookup the resolver's.
const char* systemText(struct soap* soap) {
    *soap->msgbuf = '\0';
#ifdef _WIN32
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   static_cast<DWORD>(soap->errnum), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), soap->msgbuf,
                   static_cast<DWORD>(sizeof soap->msgbuf), nullptr);
    return soap->msgbuf;
#else
    return strerror_r(soap->errnum, soap->msgbuf, sizeof soap->msgbuf);
#endif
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

#ifdef _WIN32
// WinSock, started once per process as the runtime starts it (version 1.1)
// before its first socket; a start that fails is tried again by the next
// connect, as the runtime's.
std::atomic<bool> socketsStarted{false};

bool startSockets(struct soap* soap) {
    if (socketsStarted.load(std::memory_order_acquire))
        return true;
    WSADATA data;
    if (WSAStartup(MAKEWORD(1, 1), &data)) {
        soap_set_receiver_error(soap, "WSAStartup failed", "TCP init failed in tcp_connect()", SOAP_TCP_ERROR);
        return false;
    }
    socketsStarted.store(true, std::memory_order_release);
    return true;
}
#else
bool startSockets(struct soap*) { return true; }
#endif

// A socket option the runtime sets, or the fault it reports when it cannot.
bool setOption(struct soap* soap, SOAP_SOCKET socket, int level, int name, int value, const char* detail) {
    if (setsockopt(socket, level, name, reinterpret_cast<const char*>(&value), sizeof value) == 0)
        return true;
    soap->errnum = lastSocketError();
    fail(soap, systemText(soap), detail, socket);
    return false;
}

// The keep-alive timing options, where the system has them (the runtime
// sets them only there).
bool setKeepAliveTiming(struct soap* soap, SOAP_SOCKET socket) {
#ifdef TCP_KEEPIDLE
    if (soap->tcp_keep_idle && !setOption(soap, socket, IPPROTO_TCP, TCP_KEEPIDLE, static_cast<int>(soap->tcp_keep_idle),
                                          "setsockopt TCP_KEEPIDLE failed in tcp_connect()"))
        return false;
#endif
#ifdef TCP_KEEPINTVL
    if (soap->tcp_keep_intvl &&
        !setOption(soap, socket, IPPROTO_TCP, TCP_KEEPINTVL, static_cast<int>(soap->tcp_keep_intvl),
                   "setsockopt TCP_KEEPINTVL failed in tcp_connect()"))
        return false;
#endif
#ifdef TCP_KEEPCNT
    if (soap->tcp_keep_cnt && !setOption(soap, socket, IPPROTO_TCP, TCP_KEEPCNT, static_cast<int>(soap->tcp_keep_cnt),
                                         "setsockopt TCP_KEEPCNT failed in tcp_connect()"))
        return false;
#endif
    (void)soap;
    (void)socket;
    return true;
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
    if (!startSockets(soap))
        return SOAP_INVALID_SOCKET;
    const int on = 1;
    for (int retries = kAddressInUseRetries;;) {
        const SOAP_SOCKET socket = soap->socket = ::socket(AF_INET, SOCK_STREAM, 0);
        if (!soap_valid_socket(socket)) {
            soap->errnum = lastSocketError();
            return fail(soap, systemText(soap), "socket failed in tcp_connect()", SOAP_INVALID_SOCKET);
        }
        if (((soap->keep_alive || soap->tcp_keep_alive) &&
             !setOption(soap, socket, SOL_SOCKET, SO_KEEPALIVE, on,
                        "setsockopt SO_KEEPALIVE failed in tcp_connect()")) ||
            (soap->sndbuf > 0 && !setOption(soap, socket, SOL_SOCKET, SO_SNDBUF, soap->sndbuf,
                                            "setsockopt SO_SNDBUF failed in tcp_connect()")) ||
            (soap->rcvbuf > 0 && !setOption(soap, socket, SOL_SOCKET, SO_RCVBUF, soap->rcvbuf,
                                            "setsockopt SO_RCVBUF failed in tcp_connect()")) ||
            !setKeepAliveTiming(soap, socket) ||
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
            error = lastSocketError();
            if (error != kInterrupted)
                break;
        }
        if (error == kAddressInUse) {
            soap->fclosesocket(soap, socket);
            if (retries-- > 0)
                continue;
        }
        if (error && error != kInterrupted) {
            soap->errnum = error;
            return fail(soap, systemText(soap), "connect failed in tcp_connect()",
                        error == kAddressInUse ? SOAP_INVALID_SOCKET : socket);
        }
        soap->imode &= ~SOAP_ENC_SSL;
        soap->omode &= ~SOAP_ENC_SSL;
        return socket;
    }
}

}  // namespace

#ifdef _WIN32
namespace {

int shutDownWhereItMatters(struct soap* soap, SOAP_SOCKET socket, int how) {
    u_long unread = 1;
    if (how == SOAP_SHUT_RDWR && soap->error == SOAP_OK && ioctlsocket(socket, FIONREAD, &unread) == 0 && unread == 0)
        return 0;
    return shutdown(socket, how);
}

}  // namespace

void closeWithoutNeedlessShutdown(struct soap* soap) { soap->fshutdownsocket = shutDownWhereItMatters; }
#endif

void openSocketsDirectly(struct soap* soap) {
    if (soap->connect_timeout || soap->recv_timeout || soap->send_timeout || soap->fopen == openDirectly)
        return;
    runtimeOpen.store(soap->fopen, std::memory_order_relaxed);
    soap->fopen = openDirectly;
}

}  // namespace kavorm::exchange
