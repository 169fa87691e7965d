// Whether this machine lets a test run a program in a mount namespace of its
// own whose mounts stay private. Where it cannot (a chroot, as many
// containers are: the root is no mount point, so its propagation cannot be
// changed), the tests that need one skip with the reason; they never fall
// back to the shared namespace, where a bind mount would change the
// machine's own files.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kavorm::test {

// Empty when `unshare --mount --propagation private` works with the given
// unshare program, else the reason it does not (its own message).
std::string privateMountNamespaceUnavailable(const std::string& unshare);

// Writes into `dir` a resolv.conf that names only `nameserver` (with the
// resolver `options`) and an nsswitch.conf that asks DNS only, and returns
// the command that runs a program, whose arguments the caller appends, with
// those two files bound over /etc's in a private mount namespace: its name
// lookups reach the test's own server and never the machine's resolver.
std::vector<std::string> ownResolverLauncher(const std::string& unshare, const std::filesystem::path& dir,
                                             const std::string& nameserver, const std::string& options);

}  // namespace kavorm::test
