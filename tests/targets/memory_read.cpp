#include "targets/memory_read.h"

#include "support/call_scope.h"

#include "read_outcome.h"
#include "reply_reader.h"

#include <gtest/gtest.h>

namespace kavorm::test {

ReadOutcome readFromBytes(const ModuleScript& script, const ReadCall& call) {
    EXPECT_TRUE(script.answer && !script.closeOnAccept) << "a module that does not answer needs a connection";
    ReadOutcome outcome;
    char* value = valueBuffer(call, outcome);
    EnvironmentScope environment(call.environment);
    StreamCapture capture;
    // The context lives on the reading thread's stack, as in the call.
    struct Read {
        const ModuleScript& script;
        const ReadCall& call;
        char* value;
        int rc;
    } read{script, call, value, 0};
    onStackOf(call, outcome, &read, [](void* p) {
        auto* r = static_cast<Read*>(p);
        struct soap soap;
        soap_init(&soap);
        VormCommonPrivate__ByteArrayResponse reply;
        int rc = kavorm::exchange::readReplyFromBytes(&soap, r->script.reply.data(), r->script.reply.size(), &reply,
                                                      r->script.pieceSize);
        r->rc = kavorm::readOutcome(rc, reply, r->value, r->call.valueSize);
        soap_destroy(&soap);
        soap_end(&soap);
        soap_done(&soap);
    });
    outcome.rc = read.rc;
    capture.stop(outcome.out, outcome.err);
    return outcome;
}

}  // namespace kavorm::test
