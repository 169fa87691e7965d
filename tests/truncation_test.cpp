// A module that stops sending anywhere inside its reply: a cut gives the end
// of input (-11), except where the reply's own rules name another code (the
// HTTP status for a body cut before its envelope's start tag is complete,
// the mismatch for a fault cut short); nothing is copied, and nothing
// crashes or stays open.
#include "support/fake_module.h"
#include "targets/memory_read.h"
#include "support/messages.h"
#include "targets/read_target.h"

#include <gtest/gtest.h>

namespace kavorm::test {
namespace {

// Cuts from `from` (bytes kept) up to, not including, `to` give `rc`.
struct CutRange {
    size_t from;
    size_t to;
    int rc;
};

// Just after the first occurrence of `what` at or after `from`.
size_t after(const std::string& text, const std::string& what, size_t from = 0) {
    return text.find(what, from) + what.size();
}

int expectedFor(size_t cut, const std::vector<CutRange>& ranges) {
    int expected = -11;
    for (const CutRange& r : ranges) {
        if (cut >= r.from && cut < r.to)
            expected = r.rc;
    }
    return expected;
}

// Every cut before the envelope's last byte (the HTTP framing after it, such
// as the last chunk, no longer matters to the reply) is read from the reply's
// bytes; a few of them also from the fake module, which shows that the
// connection is closed.
void expectEveryCut(const std::string& whole, const std::vector<CutRange>& ranges = {}) {
    const size_t complete = after(whole, "</SOAP-ENV:Envelope>");
    ReadCall call;
    call.key = "k";
    call.valueSize = 4;
    const std::vector<unsigned char> untouched(4, call.fill);
    for (size_t cut = 0; cut < complete; ++cut) {
        ModuleScript script;
        script.reply = whole.substr(0, cut);
        ReadOutcome outcome = readFromBytes(script, call);
        ASSERT_EQ(outcome.rc, expectedFor(cut, ranges)) << "cut after " << cut << " bytes: " << script.reply;
        ASSERT_EQ(outcome.value, untouched) << "cut after " << cut << " bytes";
    }
    std::vector<size_t> cuts{0, 1, complete / 2, complete - 1};
    for (const CutRange& r : ranges)
        cuts.insert(cuts.end(), {r.from, r.to - 1});
    auto target = makeInProcessTarget();
    for (size_t cut : cuts) {
        ModuleScript script;
        script.reply = whole.substr(0, cut);
        script.closeAfterReply = true;
        FakeModule module(script);
        call.host = module.host();
        ReadOutcome outcome = target->read(call);
        ASSERT_EQ(outcome.rc, expectedFor(cut, ranges)) << "cut after " << cut << " bytes: " << script.reply;
        ASSERT_EQ(outcome.value, untouched) << "cut after " << cut << " bytes";
        ASSERT_TRUE(module.clientClosed());
    }
}

// Behind an HTTP header: from the end of the status line until the
// envelope's start tag is complete, the body holds no envelope (status 200).
std::vector<CutRange> statusUntilEnvelope(const std::string& whole) {
    return {{after(whole, "\r\n"), after(whole, ">", whole.find("<SOAP-ENV:Envelope")), 190}};
}

TEST(TruncatedReply, BareXmlCutAnywhereIsTheEndOfInput) { expectEveryCut(reply(0, 0, {49, 50, 0})); }

// Cut inside the fault, no fault can be read: the mismatch (-7) that led to
// reading one stays; cut after it, the end of input.
TEST(TruncatedReply, FaultCutShortKeepsTheMismatch) {
    const std::string whole = bodyAround(
        "<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>busy</faultstring><detail>"
        "<VormCommonPrivate:Response><iReturnValue>7</iReturnValue></VormCommonPrivate:Response><more>x</more>"
        "</detail></SOAP-ENV:Fault>");
    expectEveryCut(whole, {{after(whole, "<SOAP-ENV:Fault>"), after(whole, "</SOAP-ENV:Fault>"), -7}});
}

TEST(TruncatedReply, HttpReplyCutBeforeTheEnvelopeGivesTheStatus) {
    const std::string whole = http("HTTP/1.1 200 OK", "Content-Type: text/xml\r\n", reply(0, 0, {7, 0}));
    expectEveryCut(whole, statusUntilEnvelope(whole));
}

TEST(TruncatedReply, ChunkedReplyCutBeforeTheEnvelopeGivesTheStatus) {
    const std::string whole =
        http("HTTP/1.1 200 OK", "Transfer-Encoding: chunked\r\n", chunked(reply(0, 0, {7, 0}), 64), false);
    expectEveryCut(whole, statusUntilEnvelope(whole));
}

}  // namespace
}  // namespace kavorm::test
