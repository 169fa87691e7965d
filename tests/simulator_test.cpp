// kavorm-module-simulator as the library sees it: every fault mode with the
// return code it produces, the request forms it understands, several
// clients at once, its options and its stop.
#include "support/messages.h"
#include "support/simulator_process.h"
#include "targets/read_cases.h"
#include "targets/read_target.h"

#include "KavormCommonPrivate.h"
#include "service/exchange/reply_reader.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <future>
#include <thread>

namespace kavorm::test {
namespace {

const std::string kValues =
    "# test values\n"
    "hostname=kavorm-io-01\n"
    "blob=hex:00ff0041\n"
    "empty=hex:\n"
    "!faulty fault-server\n"
    "!slow delay=100 trickle=1\n"
    "!failing module-failure=3,7\n";

const std::vector<int> kHostname = {'k', 'a', 'v', 'o', 'r', 'm', '-', 'i', 'o', '-', '0', '1', 0};

struct ModeCase {
    std::string name;
    std::vector<std::string> args;  // the simulator's options
    std::string key;
    const char* timeoutMs;  // KAVORM_TIMEOUT_MS for the read, or null
    int rc;
    std::string out;  // the library's standard output
    std::vector<int> copied;
};
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

std::string moduleError(int returnValue, int syserrno) {
    return "error : " + std::to_string(returnValue) + ". syserrno : " + std::to_string(syserrno) + " \n";
}

const std::vector<ModeCase>& modeCases() {
    // clang-format off
    static const std::vector<ModeCase> cases = {
        {"TextValue", {}, "hostname", nullptr, 0, "", kHostname},
        {"LongestTimes", {"--idle-timeout", "3600000", "--request-timeout", "3600000"}, "hostname", nullptr, 0, "",
         kHostname},
        {"HexValue", {}, "blob", nullptr, 0, "", {0, 255, 0, 65}},
        {"EmptyHexValue", {}, "empty", nullptr, 0, "", {}},
        {"UnknownKey", {}, "nope", nullptr, -18, moduleError(-1, 2), {}},
        {"Silence", {"--fault", "silence"}, "hostname", "300", -11, callError(-1), {}},
        {"Delay", {"--fault", "delay=200"}, "hostname", nullptr, 0, "", kHostname},
        {"DelayPastTheLimit", {"--fault", "delay=1000"}, "hostname", "200", -11, callError(-1), {}},
        {"Trickle", {"--fault", "trickle=1"}, "hostname", "5000", 0, "", kHostname},
        {"CloseAtAccept", {"--fault", "close"}, "hostname", nullptr, -11, callError(-1), {}},
        {"CutAfter100Bytes", {"--fault", "cut=100"}, "hostname", nullptr, -11, callError(-1), {}},
        {"HttpLength", {"--fault", "http-length"}, "hostname", nullptr, 0, "", kHostname},
        {"HttpChunked", {"--fault", "http-chunked"}, "hostname", nullptr, 0, "", kHostname},
        {"Http10", {"--fault", "http-1.0"}, "hostname", nullptr, 0, "", kHostname},
        {"HttpClose", {"--fault", "http-close"}, "hostname", nullptr, 0, "", kHostname},
        {"Http404", {"--fault", "http-404"}, "hostname", nullptr, 394, callError(404), {}},
        {"Http500Fault", {"--fault", "http-500-fault"}, "hostname", nullptr, -8, callError(2), {}},
        {"FaultClient", {"--fault", "fault-client"}, "hostname", nullptr, -9, callError(1), {}},
        {"FaultServer", {"--fault", "fault-server"}, "hostname", nullptr, -8, callError(2), {}},
        {"ModuleFailure", {"--fault", "module-failure=5,2"}, "hostname", nullptr, -18, moduleError(5, 2), {}},
        {"ModuleFailureDefault", {"--fault", "module-failure"}, "hostname", nullptr, -15, moduleError(-1, 5), {}},
        {"Malformed", {"--fault", "malformed"}, "hostname", nullptr, -6, callError(4), {}},
        {"Changing", {"--fault", "changing"}, "hostname", nullptr, 0, "",
         {'k', 'a', 'v', 'o', 'r', 'm', '-', 'i', 'o', '-', '0', '1', 0, '1'}},  // the first answer
        {"FaultBehindHttp", {"--fault", "fault-client", "--fault", "http-chunked"}, "hostname", nullptr, -9,
         callError(1), {}},
        // Modes of one key in the values file, and over the command line's.
        {"KeyFaultServer", {}, "faulty", nullptr, -8, callError(2), {}},
        {"KeyDelayAndTrickle", {}, "slow", "5000", -18, moduleError(-1, 2), {}},
        {"KeyModuleFailure", {}, "failing", nullptr, -13, moduleError(3, 7), {}},
        {"KeyOverridesDefault", {"--fault", "fault-client"}, "faulty", nullptr, -8, callError(2), {}},
        {"DefaultForOtherKeys", {"--fault", "fault-client"}, "hostname", nullptr, -9, callError(1), {}},
    };
    // clang-format on
    return cases;
}

class SimulatorMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(SimulatorMode, GivesTheLibraryItsReturnCode) {
    const ModeCase& c = GetParam();
    SimulatorProcess simulator(c.args, kValues);
    ASSERT_FALSE(simulator.address().empty()) << simulator.stop().err;
    ReadCall call;
    call.host = simulator.address();
    call.key = c.key;
    call.valueSize = 32;
    if (c.timeoutMs)
        call.environment = {{"KAVORM_TIMEOUT_MS", c.timeoutMs}};
    ReadOutcome outcome = makeInProcessTarget()->read(call);

    EXPECT_EQ(outcome.rc, c.rc);
    EXPECT_EQ(outcome.out, c.out);
    std::vector<unsigned char> expected(32, 0xAA);
    for (size_t i = 0; i < c.copied.size(); ++i)
        expected[i] = static_cast<unsigned char>(c.copied[i]);
    EXPECT_EQ(outcome.value, expected);
    ProgramRun run = simulator.stop();
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Simulator, SimulatorMode, ::testing::ValuesIn(modeCases()),
                         [](const auto& p) { return p.param.name; });

// --- Requests in other forms than the library's, on a raw connection. ---

int connectTo(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Sends `request`, ends the sending side, and reads until the simulator
// closes or `quietMs` pass without a byte.
std::string exchangeRaw(int port, const std::string& request, int quietMs = 2000) {
    int fd = connectTo(port);
    if (fd < 0)
        return "";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    shutdown(fd, SHUT_WR);
    std::string reply;
    char buffer[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, quietMs) <= 0)
            break;
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        reply.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return reply;
}

struct ReplyRead {
    int code;
    std::vector<int> value;
};

// The reply as the library's reply reader takes it.
ReplyRead readReply(const std::string& bytes) {
    struct soap soap;
    VormCommonPrivate__ByteArrayResponse reply;
    ReplyRead result;
    result.code = kavorm::exchange::readReplyFromBytes(&soap, bytes.data(), bytes.size(), &reply);
    if (result.code == 0 && reply.sArray.__ptr)
        result.value.assign(reply.sArray.__ptr, reply.sArray.__ptr + reply.sArray.__size);
    soap_destroy(&soap);
    soap_end(&soap);
    soap_done(&soap);
    return result;
}

std::string keyItems(const std::string& key, const std::string& itemAttributes) {
    std::string text;
    for (unsigned char c : key + '\0')
        text += "<item" + itemAttributes + ">" + std::to_string(c) + "</item>";
    return text;
}

// A request as another rpc/encoded client might write it.
std::string request(const std::string& envPrefix, const std::string& servicePrefix, const std::string& key,
                    const std::string& itemAttributes, const std::string& serviceUri = kServiceUri) {
    const std::string e = envPrefix;
    return "<?xml version=\"1.0\"?>\n<" + e + ":Envelope xmlns:" + e + "=\"" + kSoap11Env + "\" xmlns:enc=\"" +
           kSoap11Enc + "\" xmlns:xsi=\"" + kXsi + "\" xmlns:xsd=\"" + kXsd + "\" xmlns:" + servicePrefix + "=\"" +
           serviceUri + "\"><" + e + ":Body " + e + ":encodingStyle=\"" + kSoap11Enc + "\"><" + servicePrefix +
           ":GetConfigurationValue><key xsi:type=\"enc:Array\" enc:arrayType=\"xsd:unsignedByte[" +
           std::to_string(key.size() + 1) + "]\">" + keyItems(key, itemAttributes) + "</key></" + servicePrefix +
           ":GetConfigurationValue></" + e + ":Body></" + e + ":Envelope>";
}

std::string httpPost(const std::string& body) {
    return "POST /service HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml; charset=utf-8\r\nSOAPAction: \"\"\r\n"
           "Content-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

struct FormCase {
    std::string name;
    std::string request;
    bool httpReply;  // the reply comes behind an HTTP header
    int code;        // the reply reader's code
    std::vector<int> value;
};
void PrintTo(const FormCase& c, std::ostream* os) { *os << c.name; }

const std::vector<FormCase>& formCases() {
    // clang-format off
    static const std::vector<FormCase> cases = {
        {"OtherEnvelopePrefix", request("soapenv", "VormCommonPrivate", "hostname", ""), false, 0, kHostname},
        {"OtherServicePrefix", request("s", "ns1", "blob", ""), false, 0, {0, 255, 0, 65}},
        {"TypedItems", request("s", "ns1", "hostname", " xsi:type=\"xsd:unsignedByte\""), false, 0, kHostname},
        {"HttpFramed", httpPost(request("s", "ns1", "hostname", "")), true, 0, kHostname},
        {"HttpFramedTyped", httpPost(request("s", "m", "blob", " xsi:type=\"xsd:unsignedByte\"")), true, 0,
         {0, 255, 0, 65}},
        // Requests it does not serve are answered with a SOAP Fault "Client".
        {"OtherOperation",
         bodyAround("<VormCommonPrivate:GetConfigurationValues><key/></VormCommonPrivate:GetConfigurationValues>"),
         false, 1, {}},
        {"OtherServiceUri", request("s", "ns1", "hostname", "", "urn:another-service"), false, 1, {}},
        {"NotXml", "GARBAGE\r\n\r\n", true, 1, {}},
    };
    // clang-format on
    return cases;
}

class SimulatorRequestForm : public ::testing::TestWithParam<FormCase> {};

TEST_P(SimulatorRequestForm, IsReadByTheLibrarysReaders) {
    const FormCase& c = GetParam();
    SimulatorProcess simulator({}, kValues);
    ASSERT_GT(simulator.port(), 0);
    const std::string reply = exchangeRaw(simulator.port(), c.request);
    EXPECT_EQ(reply.rfind("HTTP/1.1 ", 0) == 0, c.httpReply) << reply;
    ReplyRead read = readReply(reply);
    EXPECT_EQ(read.code, c.code) << reply;
    EXPECT_EQ(read.value, c.value);
}

INSTANTIATE_TEST_SUITE_P(Simulator, SimulatorRequestForm, ::testing::ValuesIn(formCases()),
                         [](const auto& p) { return p.param.name; });

// One whole HTTP reply from `fd`: its header and the Content-Length bytes
// after it; empty when the connection ends or stays quiet before that.
std::string readHttpReply(int fd) {
    std::string reply;
    char buffer[4096];
    size_t end = std::string::npos;
    while (end == std::string::npos || reply.size() < end) {
        pollfd p{fd, POLLIN, 0};
        ssize_t n = poll(&p, 1, 2000) > 0 ? recv(fd, buffer, sizeof buffer, 0) : 0;
        if (n <= 0)
            return "";
        reply.append(buffer, static_cast<size_t>(n));
        const auto header = reply.find("\r\n\r\n");
        const auto length = reply.find("Content-Length: ");
        if (header != std::string::npos && length != std::string::npos)
            end = header + 4 + std::stoul(reply.substr(length + 16));
    }
    return reply;
}

// Each request on a kept HTTP/1.1 connection is answered in turn.
TEST(Simulator, AnswersEveryRequestOfAKeptConnection) {
    SimulatorProcess simulator({}, kValues);
    int fd = connectTo(simulator.port());
    ASSERT_GE(fd, 0);
    for (const char* key : {"hostname", "blob"}) {
        SCOPED_TRACE(key);
        const std::string one = httpPost(request("s", "ns1", key, ""));
        send(fd, one.data(), one.size(), MSG_NOSIGNAL);
        const std::string reply = readHttpReply(fd);
        const std::vector<int> blob{0, 255, 0, 65};
        EXPECT_EQ(readReply(reply).value, std::string(key) == "blob" ? blob : kHostname) << reply;
    }
    close(fd);
}

// A kept connection holds its place while it exchanges: between its
// requests the place goes to a client that waits for one.
TEST(Simulator, AKeptConnectionGivesItsPlaceToAWaitingClient) {
    SimulatorProcess simulator({"--max-clients", "1"}, kValues);
    int kept = connectTo(simulator.port());
    ASSERT_GE(kept, 0);
    const std::string one = httpPost(request("s", "ns1", "hostname", ""));
    send(kept, one.data(), one.size(), MSG_NOSIGNAL);
    ASSERT_EQ(readReply(readHttpReply(kept)).value, kHostname);

    ReadCall call;
    call.host = simulator.address();
    call.key = "hostname";
    call.environment = {{"KAVORM_TIMEOUT_MS", "10000"}};  // far below the idle time of 30 s
    EXPECT_EQ(makeInProcessTarget()->read(call).rc, 0);
    pollfd p{kept, POLLIN, 0};
    char byte;
    EXPECT_TRUE(poll(&p, 1, 10000) == 1 && recv(kept, &byte, 1, 0) == 0);  // the kept connection was ended
    close(kept);
    ProgramRun run = simulator.stop();
    EXPECT_NE(run.err.find(": closed between requests, its place given to a waiting client"), std::string::npos)
        << run.err;
}

// --- The service namespace. ---

struct UriCase {
    std::string name;
    std::vector<std::string> args;
    std::vector<std::string> environment;  // of the simulator
    std::string requestBase;               // service URI base of the request
};

TEST(Simulator, ServesTheServiceUriBaseItIsGiven) {
    const std::string other = "http://modules.example.invalid/";
    // clang-format off
    const UriCase cases[] = {
        {"Option", {"--service-uri-base", other}, {}, other},
        {"Environment", {}, {"KAVORM_SERVICE_URI_BASE=" + other}, other},
        {"OptionOverEnvironment", {"--service-uri-base", other}, {"KAVORM_SERVICE_URI_BASE=urn:x/"}, other},
        {"BuildSetting", {}, {}, KAVORM_SERVICE_URI_BASE},
    };
    // clang-format on
    for (const UriCase& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatorProcess simulator(c.args, kValues, c.environment);
        ASSERT_GT(simulator.port(), 0);
        const std::string matching = c.requestBase + "VormCommonPrivate.xsd";
        std::string reply = exchangeRaw(simulator.port(), request("s", "n", "hostname", "", matching));
        // The reply is in the same service namespace; read with the build's.
        EXPECT_NE(reply.find("\"" + matching + "\""), std::string::npos) << reply;
        const std::string buildBase = KAVORM_SERVICE_URI_BASE;
        for (size_t at = 0; (at = reply.find(c.requestBase, at)) != std::string::npos; at += buildBase.size())
            reply.replace(at, c.requestBase.size(), buildBase);
        EXPECT_EQ(readReply(reply).value, kHostname);
        // A request of the build's own service URIs is answered only where
        // they are in use.
        EXPECT_EQ(readReply(exchangeRaw(simulator.port(), request("s", "n", "hostname", ""))).code,
                  c.requestBase == buildBase ? 0 : 1);
    }
}

// --- Several clients at once. ---

TEST(Simulator, AStuckClientDoesNotHoldTheOthers) {
    SimulatorProcess simulator({}, kValues);
    int stuck = connectTo(simulator.port());  // connects, never sends
    ASSERT_GE(stuck, 0);
    ReadCall call;
    call.host = simulator.address();
    call.key = "hostname";
    call.environment = {{"KAVORM_TIMEOUT_MS", "2000"}};
    EXPECT_EQ(makeInProcessTarget()->read(call).rc, 0);
    close(stuck);
}

// At most --max-clients connections are served; a further client waits
// until one ends (here by the idle time-out of a client that never sends).
TEST(Simulator, ServesAtMostMaxClientsAtOnce) {
    SimulatorProcess simulator({"--max-clients", "1", "--idle-timeout", "600"}, kValues);
    int stuck = connectTo(simulator.port());
    ASSERT_GE(stuck, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // taken by the one place
    ReadCall call;
    call.host = simulator.address();
    call.key = "hostname";
    call.environment = {{"KAVORM_TIMEOUT_MS", "200"}};
    EXPECT_EQ(makeInProcessTarget()->read(call).rc, -11);  // not served while the place is taken
    call.environment = {{"KAVORM_TIMEOUT_MS", "3000"}};
    EXPECT_EQ(makeInProcessTarget()->read(call).rc, 0);  // served once the idle client is dropped
    char byte;
    EXPECT_EQ(recv(stuck, &byte, 1, 0), 0);  // the idle client's connection was ended
    close(stuck);
}

// One read straight through the library (no stream capture, so that
// threads may read at once); the value must be `expected`.
bool readsValue(const std::string& host, const char* key, const std::vector<int>& expected) {
    char value[64];
    std::memset(value, 0x55, sizeof value);
    int rc = kavormcommonprivateGetConfigurationValue(host.c_str(), key, value, sizeof value);
    return rc == 0 && std::equal(expected.begin(), expected.end(), value,
                                 [](int e, char v) { return e == static_cast<unsigned char>(v); });
}

TEST(Simulator, ServesManyClientsAtOnce) {
    SimulatorProcess simulator({"--fault", "delay=200", "--quiet"}, kValues);
    const std::string host = simulator.address();
    std::vector<std::future<bool>> reads;
    for (int i = 0; i < 32; ++i)
        reads.push_back(std::async(std::launch::async, [host, i] {
            return i % 2 ? readsValue(host, "hostname", kHostname) : readsValue(host, "blob", {0, 255, 0, 65});
        }));
    int right = 0;
    for (auto& r : reads)
        right += r.get();
    EXPECT_EQ(right, 32);
}

// --- Hostile requests: the limits of the library's reads, and time. ---

// The library's request for "hostname", with `attributes` on its envelope
// and `after` behind the request element.
std::string requestWith(const std::string& attributes, const std::string& after) {
    std::string text = request("s", "ns1", "hostname", "");
    text.insert(text.find("</s:Body>"), after);
    text.insert(text.find("<s:Envelope ") + 11, attributes);
    return text;
}

std::string repeated(const std::string& piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

std::string attributeNames(int n) {
    std::string text;
    for (int i = 0; i < n; ++i)
        text += " n" + std::to_string(i) + "=\"1\"";
    return text;
}

// `body` behind an HTTP request header, in chunks of `piece` bytes.
std::string httpChunkedPost(const std::string& body, size_t piece) {
    return "POST /service HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml; charset=utf-8\r\nSOAPAction: \"\"\r\n"
           "Transfer-Encoding: chunked\r\n\r\n" +
           chunked(body, piece);
}

// An independent array of 1,000,000 declared items, without any.
const char kDeclaredMillion[] = "<a enc:arrayType=\"xsd:unsignedLong[1000000]\"></a>";

struct HostileCase {
    std::string name;
    std::vector<std::string> environment;  // of the simulator
    std::string (*request)();
    std::string answer;  // "" for the value, else the fault's reason
};
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

const std::vector<HostileCase>& hostileCases() {
    // clang-format off
    static const std::vector<HostileCase> cases = {
        // Each declared size is allocated when its element is read: 250 of
        // them would hold 1 GB, past the memory limit of a read.
        {"DeclaredSizesPastTheMemoryLimit", {}, [] { return requestWith("", repeated(kDeclaredMillion, 250)); },
         "request not understood (error 20)"},
        {"DeclaredSizesWithinTheMemoryLimit", {}, [] { return requestWith("", repeated(kDeclaredMillion, 8)); }, ""},
        {"TheLimitOfTheEnvironment", {"KAVORM_MAX_REPLY_BYTES=1048576"},
         [] { return requestWith("", kDeclaredMillion); }, "request not understood (error 20)"},
        // Distinct attribute names cost the runtime quadratic time; past the
        // library's limit the request is refused before it is parsed.
        {"AttributeNamesPastTheLimit", {}, [] { return requestWith(attributeNames(2000), ""); },
         "request not understood (error 44)"},
        {"AttributeNamesWithinTheLimit", {}, [] { return requestWith(attributeNames(200), ""); }, ""},
        // Names are counted in the body the runtime parses, with chunk
        // boundaries inside names and without the chunk sizes.
        {"AttributeNamesInAChunkedBody", {},
         [] { return httpChunkedPost(requestWith(attributeNames(2000), ""), 7); },
         "request not understood (error 44)"},
        {"ChunkSplitNamesWithinTheLimit", {},
         [] { return httpChunkedPost(requestWith(attributeNames(200), ""), 7); }, ""},
        // A declared size of 0 items whose offset folds, with 2^40-sized
        // dimensions, to a negative one: no items fit, and none may be
        // written. It used to wrap the item count and write past a few bytes.
        {"WrappedArrayOffset", {},
         [] {
             return requestWith("", "<a enc:arrayType=\"xsd:unsignedLong[0,1099511627776,1099511627776]\" "
                                    "enc:offset=\"[0,12582911,1099511627766]\">" +
                                        repeated("<item>1</item>", 40) + "</a>");
         },
         "request not understood (error 7)"},
    };
    // clang-format on
    return cases;
}

class SimulatorHostileRequest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(SimulatorHostileRequest, IsReadUnderTheLibrarysLimits) {
    const HostileCase& c = GetParam();
    SimulatorProcess simulator({}, kValues, c.environment);
    ASSERT_GT(simulator.port(), 0);
    const std::string reply = exchangeRaw(simulator.port(), c.request(), 20000);
    if (c.answer.empty()) {
        EXPECT_EQ(readReply(reply).value, kHostname) << reply;
    } else {
        EXPECT_EQ(readReply(reply).code, 1) << reply;
        EXPECT_NE(reply.find("<faultstring>" + c.answer + "</faultstring>"), std::string::npos) << reply;
    }
    // And it goes on serving.
    ReadCall call;
    call.host = simulator.address();
    call.key = "hostname";
    call.environment = {{"KAVORM_TIMEOUT_MS", "10000"}};
    EXPECT_EQ(makeInProcessTarget()->read(call).rc, 0);
    ProgramRun run = simulator.stop();
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Simulator, SimulatorHostileRequest, ::testing::ValuesIn(hostileCases()),
                         [](const auto& p) { return p.param.name; });

// A client that holds a connection: it sends the first `upTo` bytes of
// `bytes`, `pauseMs` apart (0: at once), ends its sending side once it has
// sent all of them, and reads nothing until it is asked whether it ended.
class HoldingClient {
  public:
    HoldingClient(int port, const std::string& bytes, size_t upTo, int pauseMs) : fd_(connectTo(port)) {
        thread_ = std::thread([this, bytes, upTo, pauseMs] {
            const size_t size = std::min(upTo, bytes.size());
            size_t sent = 0;
            if (pauseMs == 0)
                sent = std::max<ssize_t>(send(fd_, bytes.data(), size, MSG_NOSIGNAL), 0);
            for (; sent < size && !stop_; ++sent) {
                if (send(fd_, bytes.data() + sent, 1, MSG_NOSIGNAL) != 1)
                    return;
                for (int waited = 0; waited < pauseMs && !stop_; waited += 10)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (sent == bytes.size())
                shutdown(fd_, SHUT_WR);
        });
    }
    ~HoldingClient() {
        stopSending();
        if (fd_ >= 0)
            close(fd_);
    }
    void stopSending() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    // Whether the simulator ended the connection (at the deadline, or after
    // the reply): what it sent is read until its end, with no quiet of
    // `quietMs` on the way.
    bool endedBySimulator(int quietMs) {
        stopSending();
        char buffer[65536];
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, quietMs) <= 0)
                return false;
            ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0)
                return true;
        }
    }
    bool connected() const { return fd_ >= 0; }

  private:
    int fd_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

struct HoldingCase {
    std::string name;
    std::vector<std::string> args;
    std::string key;  // of the holders' request
    bool half;        // the holders send half their request, else all of it
    int pauseMs;      // between their bytes
};
void PrintTo(const HoldingCase& c, std::ostream* os) { *os << c.name; }

const std::vector<HoldingCase>& holdingCases() {
    // clang-format off
    static const std::vector<HoldingCase> cases = {
        // A byte every 200 ms never leaves the connection quiet for its idle time.
        {"TricklingRequests", {"--request-timeout", "1000"}, "hostname", false, 200},
        {"HalfRequestsUnderTheLongestIdleTime", {"--idle-timeout", "3600000", "--request-timeout", "1000"},
         "hostname", true, 0},
        // A reply of about 16 MB, more than the connection's buffers hold.
        {"RepliesNotTaken", {"--request-timeout", "1000"}, "big", false, 0},
    };
    // clang-format on
    return cases;
}

class SimulatorHoldingClients : public ::testing::TestWithParam<HoldingCase> {};

// Two clients that would hold both places of --max-clients 2 lose them at
// the request's deadline; a third client is served meanwhile.
TEST_P(SimulatorHoldingClients, LoseTheirPlacesAtTheDeadline) {
    const HoldingCase& c = GetParam();
    std::vector<std::string> args{"--max-clients", "2"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SimulatorProcess simulator(args, kValues + "big=" + std::string(size_t{1} << 20, 'x') + "\n");
    ASSERT_GT(simulator.port(), 0) << simulator.stop().err;
    const std::string bytes = request("s", "ns1", c.key, "");
    const size_t upTo = c.half ? bytes.size() / 2 : bytes.size();
    HoldingClient first(simulator.port(), bytes, upTo, c.pauseMs);
    HoldingClient second(simulator.port(), bytes, upTo, c.pauseMs);
    ASSERT_TRUE(first.connected() && second.connected());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // both places taken

    ReadCall call;
    call.host = simulator.address();
    call.key = "hostname";
    call.environment = {{"KAVORM_TIMEOUT_MS", "15000"}};  // the deadline and much slack
    EXPECT_EQ(makeInProcessTarget()->read(call).rc, 0);
    const bool firstEnded = first.endedBySimulator(10000);
    const bool secondEnded = second.endedBySimulator(10000);
    ProgramRun run = simulator.stop();
    EXPECT_TRUE(firstEnded) << run.err;
    EXPECT_TRUE(secondEnded) << run.err;
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

INSTANTIATE_TEST_SUITE_P(Simulator, SimulatorHoldingClients, ::testing::ValuesIn(holdingCases()),
                         [](const auto& p) { return p.param.name; });

// A piece of an auto-configuration file of `bytes` bytes ("A" as base64), not the last.
std::string autoConfigurationPiece(size_t bytes) {
    const std::string common = std::string(KAVORM_SERVICE_URI_BASE) + "VormCommon.xsd";
    return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"" + kSoap11Env + "\" xmlns:xsi=\"" + kXsi + "\" xmlns:xsd=\"" +
           kXsd + "\" xmlns:c=\"" + common + "\"><s:Body s:encodingStyle=\"" + kSoap11Enc +
           "\"><c:SetAutoConfigurationFile><ByteArrayInput xsi:type=\"xsd:base64Binary\">" +
           std::string(bytes / 3 * 4, 'Q') +
           "</ByteArrayInput><ulEOF>0</ulEOF></c:SetAutoConfigurationFile></s:Body></s:Envelope>";
}

// What the module keeps is bounded: a file sent in pieces that would take
// its state past 64 MiB is refused with ENOSPC, piece by piece, whoever sends it.
TEST(Simulator, TheModulesStateIsBounded) {
    SimulatorProcess simulator({"--quiet"}, kValues);
    ASSERT_GT(simulator.port(), 0);
    const std::string piece = autoConfigurationPiece(size_t{20} << 20);
    const char* const kTaken = "<iReturnValue>0</iReturnValue><syserrno>0</syserrno>";
    const char* const kNoSpace = "<iReturnValue>-1</iReturnValue><syserrno>28</syserrno>";
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(exchangeRaw(simulator.port(), piece, 20000).find(kTaken), std::string::npos) << "piece " << i;
    for (int i = 3; i < 5; ++i)
        EXPECT_NE(exchangeRaw(simulator.port(), piece, 20000).find(kNoSpace), std::string::npos) << "piece " << i;
    // What the state holds goes on being served.
    ReadCall call;
    call.host = simulator.address();
    call.key = "hostname";
    EXPECT_EQ(makeInProcessTarget()->read(call).rc, 0);
}

// --- Options, announcement and stop. ---

struct OptionCase {
    std::string name;
    std::vector<std::string> args;
    int exitCode;
    std::string stdoutHas, stderrHas;
};

TEST(SimulatorOptions, AreParsedStrictly) {
    // clang-format off
    const OptionCase cases[] = {
        {"Help", {"--help"}, 0, "usage: kavorm-module-simulator", ""},
        {"ShortHelp", {"-h", "--port", "1"}, 0, "Fault modes:", ""},
        {"Version", {"--version"}, 0, "kavorm-module-simulator ", ""},
        {"PortNotANumber", {"--port", "abc"}, 2, "", "--port needs a port number from 0 to 65535, not \"abc\""},
        {"PortTooLarge", {"--port", "70000"}, 2, "", "not \"70000\""},
        {"PortNegative", {"--port=-1"}, 2, "", "not \"-1\""},
        {"PortMissing", {"--port"}, 2, "", "--port needs a value"},
        {"UnknownOption", {"--colour"}, 2, "", "unknown option \"--colour\""},
        {"StrayArgument", {"5555"}, 2, "", "unexpected argument \"5555\""},
        {"BadBindAddress", {"--bind", "module.invalid"}, 2, "", "--bind needs a numeric IPv4 or IPv6 address"},
        {"UnknownFaultMode", {"--fault", "explode"}, 2, "", "unknown fault mode \"explode\""},
        {"FaultModeNeedsNumber", {"--fault", "delay=soon"}, 2, "", "needs milliseconds"},
        {"FaultModeTakesNoArgument", {"--fault", "silence=1"}, 2, "", "takes no argument"},
        {"MissingValuesFile", {"--values", "no-such-values.txt"}, 1, "", "cannot read the values file"},
        {"IdleTimeoutZero", {"--idle-timeout", "0"}, 2, "", "--idle-timeout needs milliseconds from 1 to 3600000"},
        {"IdleTimeoutPastItsRange", {"--idle-timeout", "3600001"}, 2, "", "not \"3600001\""},
        {"IdleTimeoutPastAnInt", {"--idle-timeout", "4294967297"}, 2, "", "not \"4294967297\""},
        {"RequestTimeoutWithAUnit", {"--request-timeout", "10s"}, 2, "",
         "--request-timeout needs milliseconds from 1 to 3600000, not \"10s\""},
        {"RequestTimeoutPastItsRange", {"--request-timeout=3600001"}, 2, "", "not \"3600001\""},
        {"RequestTimeoutBlank", {"--request-timeout", " 100"}, 2, "", "not \" 100\""},
        {"MaxClientsZero", {"--max-clients", "0"}, 2, "", "--max-clients needs a number from 1 to 4096"},
        {"MaxClientsSigned", {"--max-clients", "+2"}, 2, "", "not \"+2\""},
        {"AddressNotLocal", {"--bind", "192.0.2.1", "--port", "0", "--values", "/dev/null"}, 1, "",
         "cannot listen on 192.0.2.1"},
    };
    // clang-format on
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramRun run = runProgram(simulatorProgram(), c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        EXPECT_NE(run.out.find(c.stdoutHas), std::string::npos) << run.out;
        EXPECT_NE(run.err.find(c.stderrHas), std::string::npos) << run.err;
    }
}

TEST(SimulatorOptions, RejectsAMalformedValuesFile) {
    // clang-format off
    const std::pair<std::string, std::string> files[] = {
        {"no equals sign\n", "line 1: expected KEY=VALUE"},
        {"a=1\nb=hex:0g\n", "line 2: malformed hex bytes \"0g\""},
        {"!key\n", "line 1: a fault line needs at least one mode"},
        {"!key delay=x\n", "line 1: fault mode \"delay=MS\" needs milliseconds"},
    };
    // clang-format on
    for (const auto& [text, message] : files) {
        SCOPED_TRACE(message);
        SimulatorProcess simulator({}, text);
        EXPECT_TRUE(simulator.address().empty());
        ProgramRun run = simulator.stop();
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(message), std::string::npos) << run.err;
    }
}

struct BindCase {
    const char* bind;
    const char* announcedHost;  // the announced address before its port
    const char* pHost;          // what reaches it through the library, or null
};

TEST(Simulator, AnnouncesTheAddressReallyBound) {
    // clang-format off
    const BindCase cases[] = {
        {"127.0.0.1", "127.0.0.1", "127.0.0.1"},
        {"localhost", "127.0.0.1", "127.0.0.1"},
        {"127.0.0.77", "127.0.0.77", "127.0.0.77"},
        {"::1", "[::1]", nullptr},
    };
    // clang-format on
    for (const BindCase& c : cases) {
        SCOPED_TRACE(c.bind);
        SimulatorProcess simulator({"--bind", c.bind}, kValues);
        if (simulator.address().empty() && std::string(c.bind) == "::1") {
            ProgramRun run = simulator.stop();
            EXPECT_NE(run.err.find("cannot listen on ::1"), std::string::npos) << run.err;
            continue;  // no IPv6 loopback on this machine
        }
        const std::string prefix = std::string(c.announcedHost) + ":";
        ASSERT_EQ(simulator.address().rfind(prefix, 0), 0u) << simulator.address();
        EXPECT_GT(simulator.port(), 0);
        if (c.pHost) {
            ReadCall call;
            call.host = std::string(c.pHost) + ":" + std::to_string(simulator.port());
            call.key = "hostname";
            EXPECT_EQ(makeInProcessTarget()->read(call).rc, 0);
        } else {
            // IPv6: a raw client, since the library takes IPv4 hosts.
            int fd = socket(AF_INET6, SOCK_STREAM, 0);
            sockaddr_in6 addr{};
            addr.sin6_family = AF_INET6;
            addr.sin6_addr = in6addr_loopback;
            addr.sin6_port = htons(static_cast<uint16_t>(simulator.port()));
            ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
            const std::string r = request("s", "n", "hostname", "");
            send(fd, r.data(), r.size(), MSG_NOSIGNAL);
            shutdown(fd, SHUT_WR);
            std::string reply;
            char buffer[4096];
            ssize_t n;
            while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0)
                reply.append(buffer, static_cast<size_t>(n));
            close(fd);
            EXPECT_EQ(readReply(reply).value, kHostname);
        }
    }
}

TEST(Simulator, StopsCleanlyOnSignalsWhileHoldingAConnection) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        SimulatorProcess simulator({"--fault", "silence"}, kValues);
        int client = connectTo(simulator.port());
        const std::string r = request("s", "n", "hostname", "");
        send(client, r.data(), r.size(), MSG_NOSIGNAL);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ProgramRun run = simulator.stop(signal);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_NE(run.err.find("\"hostname\": silent"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("stopped"), std::string::npos) << run.err;
        char byte;
        EXPECT_EQ(recv(client, &byte, 1, 0), 0);  // the held connection was ended
        close(client);
    }
}

TEST(Simulator, LogsALinePerExchange) {
    SimulatorProcess simulator({}, kValues);
    for (const char* key : {"hostname", "nope", "faulty"}) {
        ReadCall call;
        call.host = simulator.address();
        call.key = key;
        makeInProcessTarget()->read(call);
    }
    ProgramRun run = simulator.stop();
    EXPECT_NE(run.err.find("\"hostname\": value 13 bytes, bare"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("\"nope\": unknown key, bare"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("\"faulty\": SOAP Fault Server, bare"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace kavorm::test
