/*
 * Runs single request-and-reply exchanges over fresh loopback connections, differing in what
 * happens to the received bytes. openExchange() connects and sends the request; exchange() then
 * receives until the peer closes its side, giving each chunk to a callback that ignores it, burns
 * time or counts tags. minimalExchange() has its own receive loop because its bytes must land
 * directly in the reader's buffer. On Windows, startSockets() has to succeed before any of them is
 * called.
 */
#include "raw_client.h"

#include "tag_count.h"

#ifdef _WIN32
#  include <winsock2.h>
#  include <ws2tcpip.h>
#else
#  include <arpa/inet.h>
#  include <netinet/in.h>
#  include <netinet/tcp.h>
#  include <sys/socket.h>
#  include <unistd.h>
#endif

#include <chrono>

namespace kavorm::bench {
namespace {

#ifdef _WIN32
using Socket = SOCKET;
const Socket kNoSocket = INVALID_SOCKET;
void closeSocket(Socket s) { closesocket(s); }
#else
using Socket = int;
const Socket kNoSocket = -1;
void closeSocket(Socket s) { close(s); }
#endif

// The library's connection: 65536-byte socket buffers, Nagle off, and
// receives of up to 65536 bytes.
constexpr int kSocketBufferSize = 65536;
constexpr int kReceiveSize = 65536;

}  // namespace

bool startSockets() {
#ifdef _WIN32
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
#else
    return true;
#endif
}

namespace {

// A new connection to 127.0.0.1:`port` that sent `request`; kNoSocket when
// the connection or the send failed.
Socket openExchange(std::uint16_t port, const std::string& request, SocketOptions options) {
    Socket s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == kNoSocket)
        return kNoSocket;
    // Set before connect, because the TCP handshake fixes the window scaling that the receive
    // buffer's size calls for.
    if (options == SocketOptions::Library) {
        int size = kSocketBufferSize;
        int one = 1;
        setsockopt(s, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&size), sizeof size);
        setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof size);
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        closeSocket(s);
        return kNoSocket;
    }
    // send may take just part of the request, so the loop continues from the first unsent byte.
    for (size_t sent = 0; sent < request.size();) {
        int n = static_cast<int>(send(s, request.data() + sent, static_cast<int>(request.size() - sent), 0));
        if (n <= 0) {
            closeSocket(s);
            return kNoSocket;
        }
        sent += static_cast<size_t>(n);
    }
    return s;
}

}  // namespace

namespace {

// Spins on the clock instead of sleeping, since a sleep gives up the processor and may wake much
// later than asked.
void busyWait(long long ns) {
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + std::chrono::nanoseconds(ns);
    while (Clock::now() < until) {
    }
}

// The exchange, each receive's bytes handed to `onReceive(bytes, n)`.
template <typename OnReceive>
long long exchange(std::uint16_t port, const std::string& request, SocketOptions options, OnReceive onReceive) {
    Socket s = openExchange(port, request, options);
    if (s == kNoSocket)
        return -1;
    // Static, so each callback type's instantiation has one buffer shared by its calls; two such
    // calls must not run at the same time.
    static char buffer[kReceiveSize];
    long long total = 0;
    for (;;) {
        int n = static_cast<int>(recv(s, buffer, kReceiveSize, 0));
        if (n < 0) {
            closeSocket(s);
            return -1;
        }
        if (n == 0)
            break;
        total += n;
        onReceive(static_cast<const char*>(buffer), n);
    }
    closeSocket(s);
    return total;
}

}  // namespace

long long rawExchange(std::uint16_t port, const std::string& request, SocketOptions options) {
    return exchange(port, request, options, [](const char*, int) {});
}

long long busyExchange(std::uint16_t port, const std::string& request, long long busyNsPer64KiB) {
    return exchange(port, request, SocketOptions::Library, [&](const char*, int n) {
        // Scaled to the bytes of this receive: at 1000 ns per 64 KiB, a receive of 32768 bytes
        // waits 500 ns. Multiplying before dividing keeps short receives from rounding down to
        // zero too early.
        if (busyNsPer64KiB > 0)
            busyWait(busyNsPer64KiB * n / kReceiveSize);
    });
}

long long tagScanExchange(std::uint16_t port, const std::string& request, Vector vector, long long& tags) {
    std::size_t found = 0;
    const long long total = exchange(port, request, SocketOptions::Library, [&](const char* bytes, int n) {
        // A tag byte is a single byte, so a receive boundary cannot split one and the counts of
        // the chunks simply add up.
        found += countTags(vector, bytes, static_cast<std::size_t>(n));
    });
    // Set on failure too: 0 when the connection failed, otherwise the count up to the failed
    // receive.
    tags = static_cast<long long>(found);
    return total;
}

bool minimalExchange(std::uint16_t port, const std::string& request, MinimalReader& reader) {
    static_assert(MinimalReader::kReceiveSize == kReceiveSize, "the reader receives as the library's connection");
    Socket s = openExchange(port, request, SocketOptions::Library);
    if (s == kNoSocket)
        return false;
    bool read = true;
    for (;;) {
        // room() is asked again for each receive because it moves with the bytes of an incomplete
        // token that the reader keeps.
        int n = static_cast<int>(recv(s, reader.room(), kReceiveSize, 0));
        if (n <= 0) {
            // The end of the stream is a success just when the reader also finds the reply whole;
            // a negative n is a failed transfer.
            read = n == 0 && reader.finish();
            break;
        }
        if (!reader.received(static_cast<size_t>(n))) {
            read = false;
            break;
        }
    }
    closeSocket(s);
    return read;
}

}  // namespace kavorm::bench
