/*
 * Probes for a private mount namespace by running /bin/true in one, and builds the command that
 * starts a program with resolver files of its own.
 */
#include "support/private_mounts.h"

#include "support/process.h"

#include <fstream>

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
    // A message made only of line ends becomes empty here and gets the fallback text, so a failure
    // is not taken for success.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    return message.empty() ? unshare + " --mount --propagation private failed" : message;
}

std::vector<std::string> ownResolverLauncher(const std::string& unshare, const std::filesystem::path& dir,
                                             const std::string& nameserver, const std::string& options) {
    std::ofstream(dir / "resolv.conf") << "nameserver " << nameserver << "\noptions " << options << "\n";
    std::ofstream(dir / "nsswitch.conf") << "hosts: dns\n";
    // The shell takes "sh" as $0 and the two files as $1 and $2; after shift 2, "$@" holds just
    // the caller's program and arguments. The && chain stops before the program when a mount
    // fails.
    return {unshare,
            "--mount",
            "--propagation",
            "private",
            "/bin/sh",
            "-c",
            "mount --bind \"$1\" /etc/resolv.conf && mount --bind \"$2\" /etc/nsswitch.conf && "
            "shift 2 && exec \"$@\"",
            "sh",
            (dir / "resolv.conf").string(),
            (dir / "nsswitch.conf").string()};
}

}  // namespace kavorm::test
