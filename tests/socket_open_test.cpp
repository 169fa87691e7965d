// The read's own connect (exchange::openSocketsDirectly) against the
// runtime's: for a module that accepts, one that refuses, each answer of the
// name lookup and a process without a free file descriptor, both leave the
// same code, error number, fault report and socket, and the socket is
// blocking with the read's socket options.
#include "service/exchange/exchange.h"
#include "service/plugins/socket_open.h"
#include "support/loopback.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace kavorm::test {
namespace {

// What one connect leaves behind, copied out of its context so that two runs can be compared after
// both contexts are gone. The fields from blocking on are read only while the socket is open;
// otherwise they keep the zeros of value-initialization and compare equal.
struct Connected {
    int rc;
    int errnum;
    std::string report;
    bool open;
    bool blocking;
    int sendBuffer;
    int receiveBuffer;
    int noDelay;
};

int option(int fd, int level, int name) {
    // A failed getsockopt leaves this -1 in place, so the caller gets a fixed value instead of an
    // indeterminate one.
    int value = -1;
    socklen_t n = sizeof value;
    getsockopt(fd, level, name, &value, &n);
    return value;
}

// Makes one connect on a fresh context. The two modes differ only in the openSocketsDirectly call,
// so a difference in the results comes from there. An empty adjust (the tests pass nullptr) is
// skipped.
Connected connect(const std::string& endpoint, bool direct, const std::function<void(struct soap*)>& adjust) {
    struct soap soap;
    Connected c{};
    if (exchange::setUpContext(&soap)) {
        c.rc = -100;
    } else {
        // Hooks have to be in place before soap_connect, which does the name lookup.
        if (adjust)
            adjust(&soap);
        if (direct)
            exchange::openSocketsDirectly(&soap);
        c.rc = soap_connect(&soap, endpoint.c_str(), nullptr);
        c.errnum = soap.errnum;
        char report[1024] = "";
        // On success the report stays empty. On failure it is taken before the clean-up below,
        // while the context still holds the fault.
        if (c.rc)
            soap_sprint_fault(&soap, report, sizeof report);
        c.report = report;
        c.open = soap_valid_socket(soap.socket);
        if (c.open) {
            // If fcntl fails it returns -1, which has every bit set, so the socket then counts as
            // not blocking.
            c.blocking = (fcntl(soap.socket, F_GETFL) & O_NONBLOCK) == 0;
            c.sendBuffer = option(soap.socket, SOL_SOCKET, SO_SNDBUF);
            c.receiveBuffer = option(soap.socket, SOL_SOCKET, SO_RCVBUF);
            c.noDelay = option(soap.socket, IPPROTO_TCP, TCP_NODELAY);
        }
    }
    soap_destroy(&soap);
    soap_end(&soap);
    soap_done(&soap);
    return c;
}

void expectAlike(const Connected& ours, const Connected& runtime, const std::string& what) {
    EXPECT_EQ(ours.rc, runtime.rc) << what;
    EXPECT_EQ(ours.errnum, runtime.errnum) << what;
    EXPECT_EQ(ours.report, runtime.report) << what;
    EXPECT_EQ(ours.open, runtime.open) << what;
    EXPECT_EQ(ours.blocking, runtime.blocking) << what;
    EXPECT_EQ(ours.sendBuffer, runtime.sendBuffer) << what;
    EXPECT_EQ(ours.receiveBuffer, runtime.receiveBuffer) << what;
    EXPECT_EQ(ours.noDelay, runtime.noDelay) << what;
}

TEST(OwnConnect, ToAModuleThatAcceptsIsTheRuntimes) {
    const LoopbackSocket module = loopbackSocket(8);
    const std::string endpoint = "127.0.0.1:" + std::to_string(module.port);
    const Connected ours = connect(endpoint, true, nullptr);
    expectAlike(ours, connect(endpoint, false, nullptr), "accepted");
    // Two runs that fail alike also compare equal, so the expected outcome is checked on its own.
    EXPECT_EQ(ours.rc, SOAP_OK);
    EXPECT_TRUE(ours.open);
    EXPECT_TRUE(ours.blocking);
    EXPECT_NE(ours.noDelay, 0);
    close(module.fd);
}

TEST(OwnConnect, ToAPortThatRefusesIsTheRuntimes) {
    // Kept open until both connects are done, so that the port cannot pass to another process that
    // would accept.
    const LoopbackSocket closed = loopbackSocket(-1);
    const std::string endpoint = "127.0.0.1:" + std::to_string(closed.port);
    const Connected ours = connect(endpoint, true, nullptr);
    expectAlike(ours, connect(endpoint, false, nullptr), "refused");
    EXPECT_EQ(ours.rc, SOAP_TCP_ERROR);
    // The text names the step that failed, which tells a refused connect from a failed lookup or
    // socket call.
    EXPECT_NE(ours.report.find("connect failed in tcp_connect()"), std::string::npos) << ours.report;
    close(closed.fd);
}

// Each answer of the name lookup, through the context's resolver hook (no
// name reaches the machine's resolver).
int lookupError = 0;

TEST(OwnConnect, WhoseLookupFailsReportsAsTheRuntime) {
    for (int error : {HOST_NOT_FOUND, TRY_AGAIN, NO_RECOVERY, NO_DATA, 0, 99}) {
        lookupError = error;
        // fresolve is a plain function pointer, so the inner lambda cannot capture; the error
        // reaches it through lookupError.
        auto failingLookup = [](struct soap* s) {
            s->fresolve = [](struct soap* soap, const char*, struct in_addr*) {
                soap->errnum = lookupError;
                return SOAP_ERR;
            };
        };
        const Connected ours = connect("module.example:5555", true, failingLookup);
        expectAlike(ours, connect("module.example:5555", false, failingLookup), "lookup " + std::to_string(error));
        EXPECT_NE(ours.report.find("get host by name failed in tcp_connect()"), std::string::npos) << ours.report;
    }
}

TEST(OwnConnect, WithoutAFreeFileDescriptorReportsAsTheRuntime) {
    const LoopbackSocket module = loopbackSocket(8);
    const std::string endpoint = "127.0.0.1:" + std::to_string(module.port);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The lowest descriptor free now is the one the socket would take.
    const int next = dup(0);
    ASSERT_GE(next, 0);
    close(next);
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again without privileges.
    rlimit none = saved;
    // The limit is one more than the highest descriptor allowed: if next is 5, then 0 to 4 are all
    // taken and opening 5 fails.
    none.rlim_cur = static_cast<rlim_t>(next);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    // Both connects run under the lowered limit and are compared only after it is restored, so no
    // check can leave the test early with the limit still in force.
    const Connected ours = connect(endpoint, true, nullptr);
    const Connected runtime = connect(endpoint, false, nullptr);
    setrlimit(RLIMIT_NOFILE, &saved);
    expectAlike(ours, runtime, "no descriptor");
    EXPECT_NE(ours.report.find("socket failed in tcp_connect()"), std::string::npos) << ours.report;
    close(module.fd);
}

}  // namespace
}  // namespace kavorm::test
