// The receive chain on a context that reads a request from a connection, as
// the module simulator reads its requests: the same name counter, memory
// limit and time limit as a reply's read, on the server side.
#include "service/exchange/envelope.h"
#include "service/plugins/receive_chain.h"
#include "service/plugins/reply_memory.h"
#include "service/vocabulary/dispatch.h"
#include "support/messages.h"

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>

namespace kavorm::test {
namespace {

// A request "VormCommonPrivate:GetConfigurationValue" with the key "k",
// its element carrying `attributes` and followed by `extra` children.
std::string request(const std::string& attributes = "", const std::string& extra = "") {
    return envelopeAround(soap_text::body(soap_text::element(
        "VormCommonPrivate:GetConfigurationValue", soap_text::byteArray("key", {107, 0}, false) + extra, attributes)));
}

std::string names(size_t n) {
    std::string text;
    for (size_t i = 0; i < n; ++i)
        text += " a" + std::to_string(i) + "=\"1\"";
    return text;
}

struct ServerCase {
    std::string name;
    std::string bytes;  // what the client sends, then it closes its side
    size_t piece;       // sent in pieces of this many bytes (0: at once)
    int pauseMs;        // before each piece
    long long limitMs;  // the request's time limit (0: none)
    size_t memoryLimit;
    int code;  // the read's outcome
};
void PrintTo(const ServerCase& c, std::ostream* os) { *os << c.name; }

// Reads one request on `fd` as the simulator does, with the chain installed.
int readRequest(int fd, const ServerCase& c) {
    struct soap soap(SOAP_IO_KEEPALIVE);
    soap_set_namespaces(&soap, namespaces);
    EXPECT_EQ(receive::install(&soap), SOAP_OK);
    EXPECT_EQ(memory::install(&soap, c.memoryLimit), SOAP_OK);
    soap.socket = fd;
    soap_begin(&soap);
    if (c.limitMs)
        receive::limitTime(&soap, c.limitMs);
    int rc = soap_begin_recv(&soap);
    if (!rc && !envelope::beginIn(&soap) && !soap_recv_header(&soap) && !envelope::bodyBeginIn(&soap)) {
        int type = 0;
        if (!dispatch::readElement(&soap, nullptr, &type))
            rc = soap.error ? soap.error : SOAP_TAG_MISMATCH;
        else if (type != SOAP_TYPE_VormCommonPrivate__GetConfigurationValue)
            rc = -100;
        else if (dispatch::readIndependentElements(&soap) || envelope::endIn(&soap))
            rc = soap.error;
    } else if (!rc) {
        rc = soap.error;
    }
    rc = receive::outcome(&soap, rc);
    soap.socket = SOAP_INVALID_SOCKET;  // the connection is the test's to close
    soap_destroy(&soap);
    soap_end(&soap);
    return rc;
}

const std::string kLarge(size_t{2} << 20, ' ');

// clang-format off
const ServerCase kCases[] = {
    {"PlainRequest", request(), 0, 0, 0, memory::kDefaultLimit, SOAP_OK},
    {"InPieces", request(), 7, 0, 0, memory::kDefaultLimit, SOAP_OK},
    {"TooManyNames", request(names(300)), 0, 0, 0, memory::kDefaultLimit, SOAP_OCCURS},
    {"TooManyNamesInPieces", request(names(300)), 5, 0, 0, memory::kDefaultLimit, SOAP_OCCURS},
    {"PastTheMemoryLimit", request("", "<extra>" + kLarge + "</extra>"), 0, 0, 0, size_t{1} << 20, SOAP_EOM},
    {"WithinTheMemoryLimit", request("", "<extra>" + kLarge + "</extra>"), 0, 0, 0, size_t{4} << 20, SOAP_OK},
    // A client that trickles its request: the request's deadline ends it.
    {"TrickledPastItsTime", request(), 1, 100, 500, memory::kDefaultLimit, SOAP_EOF},
};
// clang-format on

class ServerSide : public ::testing::TestWithParam<ServerCase> {};

TEST_P(ServerSide, TheChainServesARequestRead) {
    const ServerCase& c = GetParam();
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    std::thread client([&] {
        const size_t piece = c.piece ? c.piece : c.bytes.size();
        for (size_t off = 0; off < c.bytes.size(); off += piece) {
            if (c.pauseMs)
                std::this_thread::sleep_for(std::chrono::milliseconds(c.pauseMs));
            if (send(fds[1], c.bytes.data() + off, std::min(piece, c.bytes.size() - off), MSG_NOSIGNAL) < 0)
                break;
        }
        shutdown(fds[1], SHUT_WR);
    });
    const auto start = std::chrono::steady_clock::now();
    const int rc = readRequest(fds[0], c);
    const auto took = std::chrono::steady_clock::now() - start;
    close(fds[0]);  // a trickling client then fails at once
    client.join();
    close(fds[1]);
    EXPECT_EQ(rc, c.code);
    if (c.limitMs) {
        EXPECT_LE(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), c.limitMs + 2000);
    }
}

INSTANTIATE_TEST_SUITE_P(Requests, ServerSide, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ServerCase>& p) { return p.param.name; });

}  // namespace
}  // namespace kavorm::test
