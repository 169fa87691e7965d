// Whether this machine lets a test run a program in a mount namespace of its
// own whose mounts stay private. Where it cannot (a chroot, as many
// containers are: the root is no mount point, so its propagation cannot be
// changed), the tests that need one skip with the reason; they never fall
// back to the shared namespace, where a bind mount would change the
// machine's own files.
#pragma once

#include <string>

namespace kavorm::test {

// Empty when `unshare --mount --propagation private` works with the given
// unshare program, else the reason it does not (its own message).
std::string privateMountNamespaceUnavailable(const std::string& unshare);

}  // namespace kavorm::test
