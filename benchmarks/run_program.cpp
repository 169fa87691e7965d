/*
 * Forks and executes a program with its standard output tied to a pipe, then gathers that output
 * and the exit status.
 */
#include "run_program.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace kavorm::bench {

ProgramRun runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    ProgramRun run;
    int pipeFds[2];
    if (argv.empty() || pipe(pipeFds) != 0)
        return run;
    pid_t pid = fork();
    if (pid < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return run;
    }
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        close(pipeFds[0]);
        close(pipeFds[1]);
        for (const std::string& entry : environment)
            putenv(strdup(entry.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached when execvp failed. _exit skips the parent's exit handlers and stdio buffers,
        // which the fork copied.
        _exit(127);
    }
    // While this copy of the write end stays open, the read loop below would never see the end of
    // the output.
    close(pipeFds[1]);
    char buffer[4096];
    ssize_t n;
    // Read to the end before waiting: a child blocked on a full pipe would never exit.
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        run.out.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.status = WEXITSTATUS(status);
    return run;
}

}  // namespace kavorm::bench
