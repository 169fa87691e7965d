// A scriptable stand-in for a module's configuration service on loopback.
// It accepts one connection, records every byte the client sends, plays its
// script once the request is complete, and notes whether the client closed
// the connection afterwards.
//
// With `holdOpen` the module keeps the connection open after its reply until
// the client closes it, as a module that keeps its connections alive does: a
// client that waits for more input after a complete reply then waits until
// the module gives up (kHoldLimitMs), which heldToLimit() reports, so that a
// read that would hang fails instead of blocking the test run.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace kavorm::test {

struct ModuleScript {
    std::string reply;             // bytes sent once the request is complete
    bool answer = true;            // false: close the connection without answering
    bool closeAfterReply = false;  // close our side right after the reply
    size_t pieceSize = 0;          // send the reply in pieces of this many bytes (0: at once)
    bool closeOnAccept = false;    // close the connection as soon as it is accepted
    int delayMs = 0;               // wait this long before the reply, and before each of its pieces
    bool holdOpen = false;         // after the reply, wait for the client to close (at most kHoldLimitMs)
    bool endless = false;          // after the reply, blanks in pieces of pieceSize (or 1024) every delayMs, until
                                   // the client goes away: a reply that never ends
};

// How long a module that holds its connection open waits for the client.
constexpr int kHoldLimitMs = 30000;

class FakeModule {
  public:
    explicit FakeModule(ModuleScript script);
    ~FakeModule();
    FakeModule(const FakeModule&) = delete;
    FakeModule& operator=(const FakeModule&) = delete;

    uint16_t port() const { return port_; }
    // "127.0.0.1:<port>", the pHost that reaches this module.
    std::string host() const;

    // Waits until the conversation is over (the client closed, or a few
    // seconds passed), then tells what happened.
    std::string received();
    bool clientClosed();
    bool accepted();
    // With holdOpen: the client still had the connection open when the
    // module gave up waiting.
    bool heldToLimit();
    // Milliseconds from the accept until the module saw the client go away
    // (close or reset the connection); -1 when it did not.
    long heldMs();

  private:
    void run();
    void finish();

    ModuleScript script_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::string received_;
    bool clientClosed_ = false;
    bool accepted_ = false;
    bool heldToLimit_ = false;
    long heldMs_ = -1;
    bool joined_ = false;
    std::atomic<bool> stopping_{false};
};

// A loopback port on which nothing listens (connections are refused).
uint16_t closedPort();

}  // namespace kavorm::test
