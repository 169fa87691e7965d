// The exchange on a connected context: what stays of the connection, how the
// request leaves, and what a fault leaves in the context.
#include "support/call_scope.h"
#include "support/fake_module.h"
#include "support/messages.h"

#include "service/exchange/exchange.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>

namespace kavorm::test {
namespace {

// A SOAP context set up as the read sets it up, connected to the module.
class ConnectedContext {
  public:
    // The send hook is swapped last, so that realSend holds whatever setUpContext left in fsend
    // and countingSend passes on to it. The counter is shared by all contexts, hence its reset
    // here.
    explicit ConnectedContext(const FakeModule& module) {
        soap_init(&soap);
        EXPECT_EQ(kavorm::exchange::setUpContext(&soap), SOAP_OK);
        std::string endpoint = "127.0.0.1:" + std::to_string(module.port());
        // The result goes into a flag because googletest's fatal assertions cannot be used in a
        // constructor; a test that needs the connection asserts the flag itself.
        connected = soap_connect(&soap, endpoint.c_str(), nullptr) == SOAP_OK;
        sendCalls() = 0;
        realSend = soap.fsend;
        soap.fsend = countingSend;
    }
    // The socket is closed by force, since after a kept-alive exchange the context still holds it
    // open. The runtime's clean-up follows in its required order: objects, then its other memory,
    // then the context.
    ~ConnectedContext() {
        soap_force_closesock(&soap);
        soap_destroy(&soap);
        soap_end(&soap);
        soap_done(&soap);
    }
    // The key is taken by value so that its bytes can be handed over as writable ones. The size
    // counts the terminating NUL too: "ab" goes out as the three bytes 'a', 'b', 0.
    int call(std::string keyText) {
        unsignedByteArray key{reinterpret_cast<unsigned char*>(keyText.data()), static_cast<int>(keyText.size() + 1),
                              0};
        return soap_call_VormCommonPrivate__GetConfigurationValue(&soap, nullptr, nullptr, &key, &reply);
    }
    // The hook is a plain function and cannot carry an object, so the count is static. With two
    // contexts alive at once their sends would be added together.
    static int& sendCalls() {
        static int calls = 0;
        return calls;
    }

    struct soap soap;
    VormCommonPrivate__ByteArrayResponse reply{};
    bool connected = false;

  private:
    // Returns a reference to a static function pointer, the one place where the displaced send
    // function is kept; countingSend reaches it without an object.
    static int (*&realSendRef())(struct soap*, const char*, size_t) {
        static int (*f)(struct soap*, const char*, size_t) = nullptr;
        return f;
    }
    // Counted before the call, so a send that fails counts as well; the result goes back to the
    // runtime unchanged.
    static int countingSend(struct soap* s, const char* data, size_t n) {
        ++sendCalls();
        return realSendRef()(s, data, n);
    }
    // Bound to the static pointer before the constructor's body runs, so the assignment there is
    // what countingSend later reads.
    int (*&realSend)(struct soap*, const char*, size_t) = realSendRef();
};

// The code is what the call returns, and open tells whether the context still holds a socket
// afterwards.
struct KeepAliveCase {
    std::string name;
    ModuleScript script;
    int code;
    bool open;
};

void PrintTo(const KeepAliveCase& c, std::ostream* os) { *os << c.name; }

ModuleScript answer(std::string reply) {
    ModuleScript s;
    s.reply = std::move(reply);
    return s;
}

const std::string kOk = reply(0, 0, {49, 0});

class ConnectionAfterExchange : public ::testing::TestWithParam<KeepAliveCase> {};

// The context lives in an inner scope, so its destructor has closed the socket before the module
// is asked. Otherwise the cases that keep the connection would not have closed it yet.
TEST_P(ConnectionAfterExchange, StaysOpenOnlyWhileKeepAliveHolds) {
    const KeepAliveCase& c = GetParam();
    FakeModule module(c.script);
    {
        ConnectedContext ctx(module);
        ASSERT_TRUE(ctx.connected);
        EXPECT_EQ(ctx.call("ab"), c.code);
        EXPECT_EQ(soap_valid_socket(ctx.soap.socket), c.open);
        // The request leaves the send buffer in one piece.
        EXPECT_EQ(ConnectedContext::sendCalls(), 1);
    }
    EXPECT_TRUE(module.clientClosed());
}

// HTTP/1.1 keeps the connection unless told to close, HTTP/1.0 closes it unless told to keep it. A
// fault is a complete reply and leaves the connection open, while an HTTP error, a coded body or
// no answer ends it.
INSTANTIATE_TEST_SUITE_P(
    Replies, ConnectionAfterExchange,
    ::testing::Values(
        KeepAliveCase{"BareXml", answer(kOk), 0, true},
        KeepAliveCase{"Http11", answer(http("HTTP/1.1 200 OK", "", kOk)), 0, true},
        KeepAliveCase{"Http11ConnectionClose", answer(http("HTTP/1.1 200 OK", "Connection: close\r\n", kOk)), 0, false},
        KeepAliveCase{"Http10", answer(http("HTTP/1.0 200 OK", "", kOk)), 0, false},
        KeepAliveCase{"Http10KeepAlive", answer(http("HTTP/1.0 200 OK", "Connection: keep-alive\r\n", kOk)), 0, true},
        KeepAliveCase{"Http404", answer("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"), 404, false},
        KeepAliveCase{"HttpGzip", answer(http("HTTP/1.1 200 OK", "Content-Encoding: gzip\r\n", kOk)), 31, false},
        KeepAliveCase{"BareFault", answer(fault("SOAP-ENV:Server")), 2, true},
        KeepAliveCase{"NoAnswer",
                      [] {
                          ModuleScript s;
                          s.answer = false;
                          return s;
                      }(),
                      -1, false}),
    [](const auto& p) { return p.param.name; });

// Writing to a connection the peer has reset raises SIGPIPE, which by default ends the process.
// That the test reaches its expectations at all is therefore part of what it checks.
TEST(RequestOnClosedConnection, FailsWithEndOfInputInsteadOfASignal) {
    ModuleScript script;
    script.closeOnAccept = true;
    FakeModule module(script);
    ConnectedContext ctx(module);
    ASSERT_TRUE(ctx.connected);
    // Long enough for many sends, so that some go to a connection already reset.
    EXPECT_EQ(ctx.call(std::string(200000, 'k')), -1);
    EXPECT_FALSE(soap_valid_socket(ctx.soap.socket));
}

// Without a connection the runtime would write the request to the
// process's standard output and read the reply from its standard input; a
// context set up as the read sets up its own has neither to fall back to.
TEST(ContextWithoutConnection, NeverUsesTheStandardStreams) {
    // A complete, valid reply is laid ready on descriptor 0, so a context that did fall back to
    // standard input would succeed, and the result would show it.
    int in[2];
    ASSERT_EQ(pipe(in), 0);
    // The function's name is qualified because inside its own initialiser reply already means this
    // string.
    const std::string reply = kavorm::test::reply(0, 0, {1});
    ASSERT_EQ(write(in[1], reply.data(), reply.size()), static_cast<ssize_t>(reply.size()));
    // With the writing end closed, a reader that has used up the reply meets the end of input
    // instead of waiting for ever.
    close(in[1]);
    int savedIn = dup(0);
    dup2(in[0], 0);
    close(in[0]);

    struct soap soap;
    soap_init(&soap);
    ASSERT_EQ(kavorm::exchange::setUpContext(&soap), SOAP_OK);
    unsigned char keyByte = 0;
    unsignedByteArray key{&keyByte, 1, 0};
    VormCommonPrivate__ByteArrayResponse response;
    std::string out, err;
    StreamCapture capture;
    int rc = soap_call_VormCommonPrivate__GetConfigurationValue(&soap, nullptr, nullptr, &key, &response);
    capture.stop(out, err);
    // Read while descriptor 0 is still the pipe: any byte left shows that the reply was not
    // consumed. Only then is the saved input put back.
    char left[16];
    ssize_t unread = read(0, left, sizeof left);
    dup2(savedIn, 0);
    close(savedIn);
    soap_destroy(&soap);
    soap_end(&soap);
    soap_done(&soap);

    EXPECT_EQ(rc, SOAP_EOF);
    EXPECT_EQ(out, "");
    EXPECT_GT(unread, 0) << "the reply was read from standard input";
}

TEST(FaultInPlaceOfReply, LeavesItsTextsInTheContext) {
    // The five references cover the named, unknown, decimal and hexadecimal forms. The unknown
    // &zzz; is expected as the single byte 0x7F, and &#65;&#x42; as AB.
    FakeModule module(answer(fault("SOAP-ENV:Client", "a&amp;b &lt;&gt; &zzz; &#65;&#x42;")));
    ConnectedContext ctx(module);
    ASSERT_EQ(ctx.call("k"), 1);
    EXPECT_EQ(ctx.soap.version, 1);
    EXPECT_STREQ(*soap_faultcode(&ctx.soap), "SOAP-ENV:Client");
    EXPECT_STREQ(soap_fault_string(&ctx.soap), "a&b <> \x7F AB");
}

// The envelope's namespace makes this version 2. Sender gives the same result, 1, as Client does
// in SOAP 1.1, and the same two accessors find the code and the text in their SOAP 1.2 places.
TEST(FaultInPlaceOfReply, ReadsSoap12CodeAndReason) {
    FakeModule module(answer(
        envelopeAround("<SOAP-ENV:Body><SOAP-ENV:Fault><SOAP-ENV:Code><SOAP-ENV:Value>SOAP-ENV:Sender</SOAP-ENV:Value>"
                       "</SOAP-ENV:Code><SOAP-ENV:Reason><SOAP-ENV:Text>no such key</SOAP-ENV:Text></SOAP-ENV:Reason>"
                       "</SOAP-ENV:Fault></SOAP-ENV:Body>",
                       "", kSoap12Env)));
    ConnectedContext ctx(module);
    ASSERT_EQ(ctx.call("k"), 1);
    EXPECT_EQ(ctx.soap.version, 2);
    EXPECT_STREQ(*soap_faultcode(&ctx.soap), "SOAP-ENV:Sender");
    EXPECT_STREQ(soap_fault_string(&ctx.soap), "no such key");
}

TEST(FaultInPlaceOfReply, ReadsTheFirstKnownElementOfItsDetail) {
    FakeModule module(answer(bodyAround(
        "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>busy</faultstring><detail>"
        "<VormCommonPrivate:Response><iReturnValue>7</iReturnValue><syserrno>11</syserrno></VormCommonPrivate:Response>"
        "<after>rest</after></detail></SOAP-ENV:Fault>")));
    ConnectedContext ctx(module);
    ASSERT_EQ(ctx.call("k"), 2);
    ASSERT_NE(ctx.soap.fault, nullptr);
    const SOAP_ENV__Detail* detail = ctx.soap.fault->detail;
    ASSERT_NE(detail, nullptr);
    // The type number says what the untyped fault pointer refers to, so it must be asserted before
    // the cast below.
    ASSERT_EQ(detail->__type, SOAP_TYPE_VormCommonPrivate__Response);
    const auto* status = static_cast<const VormCommonPrivate__Response*>(detail->fault);
    EXPECT_EQ(status->iReturnValue, 7);
    EXPECT_EQ(status->syserrno, 11);
    // The content after it stays as literal text.
    ASSERT_NE(detail->__any, nullptr);
    EXPECT_STREQ(detail->__any, "<after>rest</after>");
    EXPECT_STREQ(soap_fault_string(&ctx.soap), "busy");
}

// No type is known for the element why, so the detail's type stays 0 and its markup is kept as it
// came.
TEST(FaultInPlaceOfReply, KeepsAnUnknownDetailAsText) {
    FakeModule module(
        answer(bodyAround("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Client</faultcode><detail>"
                          "<why>no such key</why></detail></SOAP-ENV:Fault>")));
    ConnectedContext ctx(module);
    ASSERT_EQ(ctx.call("k"), 1);
    EXPECT_EQ(ctx.soap.fault->detail->__type, 0);
    EXPECT_STREQ(soap_fault_detail(&ctx.soap), "<why>no such key</why>");
}

// The body holds neither the expected reply nor a fault, so the call returns 3, the runtime's tag
// mismatch. No fault code was received; the one found here describes the client's own error.
TEST(FaultInPlaceOfReply, OtherElementKeepsTheMismatchAndNamesTheClient) {
    FakeModule module(answer(bodyAround("<VormCommonPrivate:Response/>")));
    ConnectedContext ctx(module);
    ASSERT_EQ(ctx.call("k"), 3);
    EXPECT_STREQ(*soap_faultcode(&ctx.soap), "SOAP-ENV:Client");
}

}  // namespace
}  // namespace kavorm::test
