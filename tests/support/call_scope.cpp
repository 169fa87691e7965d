/*
 * Runs the work directly for a stack size of zero, leaving outcome.stackUsed alone, and otherwise
 * has host::runOnStack fill that field.
 */
#include "support/call_scope.h"

#include "stack_thread.h"

namespace kavorm::test {

void onStackOf(const ReadCall& call, ReadOutcome& outcome, void* arg, void (*work)(void*)) {
    if (!call.stackBytes) {
        work(arg);
        return;
    }
    if (!host::runOnStack(call.stackBytes, work, arg, outcome.stackUsed))
        outcome.err += "no thread of a " + std::to_string(call.stackBytes) + "-byte stack\n";
}

}  // namespace kavorm::test
