/*
 * Feeds a scripted reply straight from memory to the reply reader, in pieces of the script's size
 * and without a connection, and gathers the result code, value and captured output into one
 * outcome.
 */
#include "memory_read.h"

#include "call_scope.h"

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
    struct soap soap;
    soap_init(&soap);
    VormCommonPrivate__ByteArrayResponse reply;
    int rc =
        kavorm::exchange::readReplyFromBytes(&soap, script.reply.data(), script.reply.size(), &reply, script.pieceSize);
    // Must run before the cleanup below, which frees context memory the reply may point into.
    outcome.rc = kavorm::readOutcome(rc, reply, value, call.valueSize);
    soap_destroy(&soap);
    soap_end(&soap);
    soap_done(&soap);
    capture.stop(outcome.out, outcome.err);
    return outcome;
}

}  // namespace kavorm::test
