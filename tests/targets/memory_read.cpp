/*
 * Parses scripted reply bytes on a local gSOAP context, then folds the parse code and the reply
 * into the return code and value buffer a caller sees, within the scope that captures the outcome.
 */
#include "targets/memory_read.h"

#include "support/call_scope.h"

#include "read_outcome.h"
#include "service/exchange/reply_reader.h"

#include <gtest/gtest.h>

namespace kavorm::test {

ReadOutcome readFromBytes(const ModuleScript& script, const ReadCall& call) {
    EXPECT_TRUE(script.answer && !script.closeOnAccept) << "a module that does not answer needs a connection";
    // The context lives on the reading thread's stack, as in the call.
    return readWithin(call, [&script, &call](char* value) {
        struct soap soap;
        soap_init(&soap);
        VormCommonPrivate__ByteArrayResponse reply;
        int rc = kavorm::exchange::readReplyFromBytes(&soap, script.reply.data(), script.reply.size(), &reply,
                                                      script.pieceSize);
        // Comes before soap_destroy and soap_end, as reply may point into memory the context owns.
        rc = kavorm::readOutcome(rc, reply, value, call.valueSize);
        soap_destroy(&soap);
        soap_end(&soap);
        soap_done(&soap);
        return rc;
    });
}

}  // namespace kavorm::test
