/*
 * Finds out by trial, running /bin/true under unshare, because an installed program alone does not
 * show that the system permits the mounts.
 */
#include "private_mounts.h"

#include "process.h"

#include <unistd.h>

namespace kavorm::test {

std::string privateMountNamespaceUnavailable(const std::string& unshare) {
    if (access(unshare.c_str(), X_OK) != 0)
        return unshare + " is not installed";
    ProgramRun run = runProgram({unshare, "--mount", "--propagation", "private", "/bin/true"});
    if (run.exitCode < 0)
        return "could not run " + unshare;
    if (run.exitCode == 0)
        return "";
    std::string message = run.err;
    // A message of nothing but line ends becomes empty here and gets the generic text below.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    return message.empty() ? unshare + " --mount --propagation private failed" : message;
}

}  // namespace kavorm::test
