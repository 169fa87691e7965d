/*
 * Starts the simulator as a child with both its outputs on pipes and waits for the line that
 * announces its address. The constructor takes only that line from standard output; stop() sends
 * the signal, reads what is left in both pipes and then collects the exit code. The destructor
 * calls stop() too, and since the result is kept in run_, a second call returns the same run
 * without another signal.
 */
#include "support/simulator_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace kavorm::test {
namespace {

constexpr int kStartTimeoutMs = 10000;

pid_t spawn(const std::string& program, const std::vector<std::string>& args,
            const std::vector<std::string>& environment, int& outFd, int& errFd) {
    int out[2], err[2];
    // Close-on-exec keeps these ends out of other programs the test process starts, where an open
    // write end would delay the end of input that drain() waits for. The copies dup2 makes in the
    // child do not carry the flag.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork");
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        dup2(in, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        for (const auto& variable : environment)
            putenv(const_cast<char*>(variable.c_str()));
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // While the parent held a write end, its reads would never reach the end of the pipe.
    close(out[1]);
    close(err[1]);
    outFd = out[0];
    errFd = err[0];
    return pid;
}

// Reads both pipes to their end.
void drain(int outFd, int errFd, std::string& out, std::string& err) {
    // Both pipes are watched together: reading one to its end first could wait forever on a child
    // that is blocked writing to the other.
    pollfd p[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    int open = 2;
    char buffer[4096];
    while (open > 0) {
        if (poll(p, 2, -1) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (p[i].fd < 0 || !(p[i].revents & (POLLIN | POLLHUP)))
                continue;
            ssize_t n = read(p[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(p[i].fd);
                // poll skips negative descriptors, so the loop goes on with the other pipe alone.
                p[i].fd = -1;
                --open;
            } else {
                (i == 0 ? out : err).append(buffer, static_cast<size_t>(n));
            }
        }
    }
}

int waitExit(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::string simulatorProgram() { return KAVORM_SIMULATOR_PROGRAM; }

SimulatorProcess::SimulatorProcess(const std::vector<std::string>& args, const std::string& values,
                                   const std::vector<std::string>& environment) {
    static std::atomic<unsigned> counter{0};
    valuesPath_ = std::string(KAVORM_TEST_WORK_DIR) + "/values-" + std::to_string(getpid()) + "-" +
                  std::to_string(counter++) + ".txt";
    std::filesystem::create_directories(KAVORM_TEST_WORK_DIR);
    std::ofstream(valuesPath_, std::ios::binary) << values;
    std::vector<std::string> all{"--values", valuesPath_};
    bool hasPort = false;
    // The match is at the start of the argument, so "--port" followed by a number and
    // "--port=4711" both count as given.
    for (const auto& a : args)
        hasPort = hasPort || a.rfind("--port", 0) == 0;
    if (!hasPort)
        all.insert(all.end(), {"--port", "0"});
    all.insert(all.end(), args.begin(), args.end());
    pid_ = spawn(simulatorProgram(), all, environment, outFd_, errFd_);

    // The first line on standard output announces the address.
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    // Reading one byte at a time leaves all that follows the newline in the pipe for drain(). The
    // short poll lets the deadline be checked about every 100 ms, and a child that exits early
    // ends the loop at once through the failed read.
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{outFd_, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char c;
        if (read(outFd_, &c, 1) != 1)
            break;
        line.push_back(c);
    }
    const std::string prefix = "listening on ";
    if (line.rfind(prefix, 0) == 0 && line.back() == '\n')
        address_ = line.substr(prefix.size(), line.size() - prefix.size() - 1);
}

SimulatorProcess::~SimulatorProcess() {
    stop();
    std::remove(valuesPath_.c_str());
}

int SimulatorProcess::port() const {
    const auto colon = address_.rfind(':');
    // An empty address has no colon and gives port 0.
    return colon == std::string::npos ? 0 : std::atoi(address_.c_str() + colon + 1);
}

ProgramRun SimulatorProcess::stop(int signal) {
    if (stopped_ || pid_ < 0)
        return run_;
    stopped_ = true;
    kill(pid_, signal);
    // Draining comes before the wait, because a child blocked on a full pipe would not exit.
    drain(outFd_, errFd_, run_.out, run_.err);
    run_.exitCode = waitExit(pid_);
    return run_;
}

}  // namespace kavorm::test
