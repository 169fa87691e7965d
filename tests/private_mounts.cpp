#include "private_mounts.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace kavorm::test {

std::string privateMountNamespaceUnavailable(const std::string& unshare) {
    if (access(unshare.c_str(), X_OK) != 0)
        return unshare + " is not installed";
    int err[2];
    if (pipe(err) != 0)
        return std::string("pipe: ") + std::strerror(errno);
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(err[1], 2);
        close(err[0]);
        execl(unshare.c_str(), unshare.c_str(), "--mount", "--propagation", "private", "/bin/true",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(err[1]);
    std::string message;
    char buffer[512];
    ssize_t n;
    while ((n = read(err[0], buffer, sizeof buffer)) > 0)
        message.append(buffer, static_cast<size_t>(n));
    close(err[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return "could not run " + unshare;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return "";
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    return message.empty() ? unshare + " --mount --propagation private failed" : message;
}

}  // namespace kavorm::test
