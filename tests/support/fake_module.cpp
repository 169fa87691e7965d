/*
 * Plays the server's side of one TCP connection from a script, on a thread the constructor starts.
 * The thread collects the request until its envelope's end tag arrives, replies as scripted, and
 * then closes or holds the connection while noting how the client leaves. It writes those notes
 * under mutex_; the accessors first join the thread through finish() and then read without the
 * lock. They belong after the client's call, because finish() also ends the wait for a client that
 * has not connected yet.
 */
#include "support/fake_module.h"

#include "support/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace kavorm::test {
namespace {

constexpr int kAcceptTimeoutMs = 10000;
constexpr int kIdleTimeoutMs = 5000;
const char kRequestEnd[] = "</SOAP-ENV:Envelope>";

bool waitReadable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, timeoutMs) > 0;
}

}  // namespace

FakeModule::FakeModule(ModuleScript script) : script_(std::move(script)) {
    const LoopbackSocket listener = loopbackSocket(4);
    listener_ = listener.fd;
    port_ = listener.port;
    // Started last, since run() uses listener_ at once.
    thread_ = std::thread([this] { run(); });
}

FakeModule::~FakeModule() {
    finish();
    if (listener_ >= 0)
        close(listener_);
}

std::string FakeModule::host() const { return "127.0.0.1:" + std::to_string(port_); }

void FakeModule::run() {
    // Wait for the client in short slices, so that a test whose call never
    // connects ends at once.
    bool ready = false;
    for (int waited = 0; !ready && waited < kAcceptTimeoutMs; waited += 20) {
        ready = waitReadable(listener_, 20);
        // Checked only after an empty slice, so a connection already pending is still served when
        // finish() has been called.
        if (!ready && stopping_)
            return;
    }
    if (!ready)
        return;
    int client = accept(listener_, nullptr, nullptr);
    if (client < 0)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        accepted_ = true;
    }
    if (script_.closeOnAccept) {
        close(client);
        return;
    }
    const auto acceptedAt = std::chrono::steady_clock::now();
    char buffer[65536];
    bool replied = false;
    bool closedByPeer = false;
    bool gone = false;  // the client closed or reset the connection
    auto noteGone = [&] {
        gone = true;
        std::lock_guard<std::mutex> lock(mutex_);
        heldMs_ = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - acceptedAt)
                .count());
    };
    // Takes what the client sends for `ms` milliseconds; false once it is gone.
    auto listen = [&](int ms) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::microseconds>(until - std::chrono::steady_clock::now()).count();
            // Rounds up to whole milliseconds: 300 microseconds left give a wait of 1 ms, where
            // rounding down would give 0 and spin until the deadline.
            if (left <= 0 || !waitReadable(client, static_cast<int>((left + 999) / 1000)))
                return true;
            ssize_t n = recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) {
                // Zero means an orderly close by the client; a negative result, such as a reset,
                // ends the connection too but does not count as closed by it.
                closedByPeer = n == 0;
                noteGone();
                return false;
            }
            std::lock_guard<std::mutex> lock(mutex_);
            received_.append(buffer, static_cast<size_t>(n));
        }
    };
    // A failed send is noted by the receive that follows it.
    auto sendPiece = [&](const char* data, size_t size) {
        // MSG_NOSIGNAL turns a send to a client that has gone into an error return instead of a
        // SIGPIPE that would end the test process.
        return send(client, data, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
    };
    for (;;) {
        if (!replied) {
            bool complete;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                complete = received_.find(kRequestEnd) != std::string::npos;
            }
            if (complete) {
                replied = true;
                if (!script_.answer)
                    break;
                // A piece size of 0 sends the reply in one go. A 10-byte reply in pieces of 4 goes
                // out from offsets 0, 4 and 8, the last piece cut to 2 bytes.
                size_t piece = script_.pieceSize ? script_.pieceSize : script_.reply.size();
                for (size_t off = 0; off < script_.reply.size() && !gone; off += piece) {
                    if (script_.delayMs > 0 && !listen(script_.delayMs))
                        break;
                    sendPiece(script_.reply.data() + off, std::min(piece, script_.reply.size() - off));
                }
                const std::string blanks(script_.pieceSize ? script_.pieceSize : 1024, ' ');
                // An endless reply goes on with blanks after the script's bytes until the client
                // leaves, a send fails or finish() sets stopping_.
                while (script_.endless && !gone && !stopping_) {
                    if ((script_.delayMs > 0 && !listen(script_.delayMs)) || !sendPiece(blanks.data(), blanks.size()))
                        break;
                }
                if (gone || script_.closeAfterReply)
                    break;
            }
        }
        // After the reply a held connection waits up to kHoldLimitMs for the client to act, and
        // running out is recorded as heldToLimit_. Otherwise silence for kIdleTimeoutMs just ends
        // the conversation.
        if (!waitReadable(client, replied && script_.holdOpen ? kHoldLimitMs : kIdleTimeoutMs)) {
            if (replied && script_.holdOpen) {
                std::lock_guard<std::mutex> lock(mutex_);
                heldToLimit_ = true;
            }
            break;
        }
        ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) {
            closedByPeer = n == 0;
            noteGone();
            break;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        received_.append(buffer, static_cast<size_t>(n));
    }
    if (!gone && (script_.closeAfterReply || !script_.answer)) {
        // Our side closes first; still note whether the client closes its side.
        shutdown(client, SHUT_WR);
        // The sending side is already shut, so the client sees the end of the reply while its
        // remaining bytes and its own close can still be read here.
        if (waitReadable(client, kIdleTimeoutMs)) {
            ssize_t n;
            while ((n = recv(client, buffer, sizeof buffer, 0)) > 0) {
                std::lock_guard<std::mutex> lock(mutex_);
                received_.append(buffer, static_cast<size_t>(n));
            }
            closedByPeer = n == 0;
            noteGone();
        }
    }
    close(client);
    std::lock_guard<std::mutex> lock(mutex_);
    clientClosed_ = closedByPeer;
}

void FakeModule::finish() {
    // Cuts short the wait for a client and an endless reply; any other conversation runs to its
    // scripted end or timeout before the join returns.
    stopping_ = true;
    if (!joined_ && thread_.joinable()) {
        thread_.join();
        joined_ = true;
    }
}

std::string FakeModule::received() {
    finish();
    return received_;
}

bool FakeModule::clientClosed() {
    finish();
    return clientClosed_;
}

bool FakeModule::accepted() {
    finish();
    return accepted_;
}

bool FakeModule::heldToLimit() {
    finish();
    return heldToLimit_;
}

long FakeModule::heldMs() {
    finish();
    return heldMs_;
}

uint16_t closedPort() {
    // Taking a port and releasing it yields a number on which nothing listens, as long as no other
    // socket takes it in the meantime.
    const LoopbackSocket s = loopbackSocket(4);
    close(s.fd);
    return s.port;
}

}  // namespace kavorm::test
