/*
 * Answers DNS queries over UDP on a thread of its own, turning each well-formed query into its
 * reply by copying header and question and rewriting the flags and counts. start() binds the
 * socket before it launches the thread, and the destructor stops the thread through a pipe. The
 * names asked for are shared between the thread and wasAsked() under mutex_.
 */
#include "support/dns_stub.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace kavorm::test {
namespace {

constexpr std::size_t kHeaderSize = 12;

// The question's name, dotted, and the offset just past the question
// (name, type, class); 0 when the message is malformed.
std::size_t parseQuestion(const unsigned char* msg, std::size_t size, std::string& name) {
    // Each label is a length byte and that many characters, and a zero byte ends the name. With 3
    // "foo" 2 "de" 0 from offset 12, the zero is at 19, so the name is "foo.de" and the result 24,
    // past the four bytes of type and class.
    std::size_t at = kHeaderSize;
    name.clear();
    while (at < size) {
        const unsigned length = msg[at++];
        if (length == 0) {
            return at + 4 <= size ? at + 4 : 0;
        }
        // A label holds at most 63 bytes; larger values include compression pointers, which are
        // not followed here.
        if (length > 63 || at + length > size)
            return 0;
        if (!name.empty())
            name.push_back('.');
        name.append(reinterpret_cast<const char*>(msg + at), length);
        at += length;
    }
    return 0;
}

}  // namespace

DnsStub::DnsStub(int rcode) : rcode_(rcode) {}

DnsStub::~DnsStub() {
    // The thread waits in poll without a timeout, so the byte in the pipe is what wakes it. The
    // descriptors are closed after the join, while nothing polls them any more. If start() failed
    // there is no thread, and just the closing remains.
    if (thread_.joinable()) {
        const char stop = 1;
        (void)!write(stopPipe_[1], &stop, 1);
        thread_.join();
    }
    for (int fd : {socket_, stopPipe_[0], stopPipe_[1]}) {
        if (fd >= 0)
            close(fd);
    }
}

bool DnsStub::start(const std::string& address) {
    socket_ = socket(AF_INET, SOCK_DGRAM, 0);
    if (socket_ < 0 || pipe(stopPipe_) != 0) {
        why_ = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(53);
    if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) {
        why_ = "not an IPv4 address: " + address;
        return false;
    }
    if (bind(socket_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        why_ = "bind " + address + ":53: " + std::strerror(errno);
        return false;
    }
    thread_ = std::thread([this] { serve(); });
    return true;
}

bool DnsStub::wasAsked(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return names_.count(name) != 0;
}

void DnsStub::serve() {
    std::vector<unsigned char> msg(512);
    for (;;) {
        pollfd fds[2] = {{socket_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        sockaddr_in peer{};
        socklen_t peerLength = sizeof peer;
        const ssize_t got =
            recvfrom(socket_, msg.data(), msg.size(), 0, reinterpret_cast<sockaddr*>(&peer), &peerLength);
        if (got < static_cast<ssize_t>(kHeaderSize))
            continue;
        std::string name;
        const std::size_t end = parseQuestion(msg.data(), static_cast<std::size_t>(got), name);
        if (end == 0)
            continue;
        // Header: same id; QR, same opcode and RD, RA; the chosen RCODE;
        // one question, no answer, authority or additional records.
        std::vector<unsigned char> reply(msg.begin(), msg.begin() + static_cast<std::ptrdiff_t>(end));
        // The mask 0x79 keeps opcode and RD and clears AA and TC: a query's 0x01 becomes 0x81.
        // With rcode 3 the next byte is 0x83.
        reply[2] = static_cast<unsigned char>(0x80 | (msg[2] & 0x79));
        reply[3] = static_cast<unsigned char>(0x80 | (rcode_ & 0x0f));
        reply[4] = 0;
        reply[5] = 1;
        for (std::size_t i = 6; i < kHeaderSize; ++i)
            reply[i] = 0;
        {
            // Recorded before the reply is sent, so a client that has its answer already finds
            // wasAsked() true.
            std::lock_guard<std::mutex> lock(mutex_);
            names_.insert(name);
        }
        sendto(socket_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&peer), peerLength);
    }
}

}  // namespace kavorm::test
