// A module that stops sending anywhere inside its reply: every cut gives the
// end of input (-11), nothing is copied, and nothing crashes or stays open.
#include "fake_module.h"
#include "memory_read.h"
#include "messages.h"
#include "read_target.h"

#include <gtest/gtest.h>

namespace kavorm::test {
namespace {

// Every cut before the envelope's last byte (the HTTP framing after it, such
// as the last chunk, no longer matters to the reply) is read from the reply's
// bytes; a few of them also from the fake module, which shows that the
// connection is closed.
void expectEveryCutEndsTheInput(const std::string& whole) {
    const std::string end = "</SOAP-ENV:Envelope>";
    const size_t complete = whole.find(end) + end.size();
    ReadCall call;
    call.key = "k";
    call.valueSize = 4;
    const std::vector<unsigned char> untouched(4, call.fill);
    for (size_t cut = 0; cut < complete; ++cut) {
        ModuleScript script;
        script.reply = whole.substr(0, cut);
        ReadOutcome outcome = readFromBytes(script, call);
        ASSERT_EQ(outcome.rc, -11) << "cut after " << cut << " bytes: " << script.reply;
        ASSERT_EQ(outcome.value, untouched) << "cut after " << cut << " bytes";
    }
    auto target = makeInProcessTarget();
    for (size_t cut : {size_t{0}, size_t{1}, complete / 2, complete - 1}) {
        ModuleScript script;
        script.reply = whole.substr(0, cut);
        script.closeAfterReply = true;
        FakeModule module(script);
        call.host = module.host();
        ReadOutcome outcome = target->read(call);
        ASSERT_EQ(outcome.rc, -11) << "cut after " << cut << " bytes: " << script.reply;
        ASSERT_EQ(outcome.value, untouched) << "cut after " << cut << " bytes";
        ASSERT_TRUE(module.clientClosed());
    }
}

TEST(TruncatedReply, BareXmlCutAnywhereIsTheEndOfInput) {
    expectEveryCutEndsTheInput(reply(0, 0, {49, 50, 0}));
}

TEST(TruncatedReply, FaultCutAnywhereIsTheEndOfInput) {
    expectEveryCutEndsTheInput(bodyAround(
        "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>busy</faultstring><detail>"
        "<VormCommonPrivate:Response><iReturnValue>7</iReturnValue></VormCommonPrivate:Response><more>x</more>"
        "</detail></SOAP-ENV:Fault>"));
}

TEST(TruncatedReply, HttpReplyCutAnywhereIsTheEndOfInput) {
    expectEveryCutEndsTheInput(http("HTTP/1.1 200 OK", "Content-Type: text/xml\r\n", reply(0, 0, {7, 0})));
}

TEST(TruncatedReply, ChunkedReplyCutAnywhereIsTheEndOfInput) {
    expectEveryCutEndsTheInput(
        http("HTTP/1.1 200 OK", "Transfer-Encoding: chunked\r\n", chunked(reply(0, 0, {7, 0}), 64), false));
}

}  // namespace
}  // namespace kavorm::test
