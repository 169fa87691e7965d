/*
 * Forks one process per job and collects its bytes through a pipe, with a single poll loop in the
 * parent. start() runs the job in the child and sends a length and the bytes; runInWorkers()
 * gathers them until end of file, and finish() reaps the child and checks the length. The two
 * callbacks run in the parent between polls, so a slow one delays the reading of the pipes.
 */
#include "worker_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace kavorm::tools {
namespace {

// A running child as the parent sees it: fd is the read end of its pipe, and bytes holds what has
// arrived so far.
struct Worker {
    size_t index;
    pid_t pid;
    int fd;
    std::string bytes;
};

void writeAll(int fd, const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        at += static_cast<size_t>(n);
    }
}

std::optional<Worker> start(size_t index, const std::function<std::string(size_t)>& job) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return std::nullopt;
    // Nothing buffered may be written a second time by the worker.
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        close(fds[0]);
        // The length first: a worker that ends early hands over too few bytes.
        const std::string bytes = job(index);
        const unsigned long long length = bytes.size();
        writeAll(fds[1], std::string(reinterpret_cast<const char*>(&length), sizeof length) + bytes);
        // _exit skips the exit handlers and stream flushes inherited from the parent.
        _exit(0);
    }
    // With this end left open the parent would never see end of file, and later workers would
    // inherit it.
    close(fds[1]);
    return Worker{index, pid, fds[0], {}};
}

WorkerOutput finish(Worker& w) {
    close(w.fd);
    int status = 0;
    while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
    }
    WorkerOutput output;
    unsigned long long length = 0;
    if (w.bytes.size() >= sizeof length)
        std::memcpy(&length, w.bytes.data(), sizeof length);
    // A 5-byte result with an 8-byte length arrives as 13 bytes, and 13 - 8 = 5 accepts it; an
    // empty result is the length 0 alone, also a success.
    if (w.bytes.size() >= sizeof length && w.bytes.size() - sizeof length == length) {
        output.bytes = w.bytes.substr(sizeof length);
        return output;
    }
    output.problem = WIFSIGNALED(status) ? "the worker process ended by signal " + std::to_string(WTERMSIG(status))
                                         : "the worker process ended without a result";
    return output;
}

}  // namespace

void runInWorkers(size_t count, int parallel, const std::function<std::string(size_t)>& job,
                  const std::function<void(size_t, WorkerOutput&)>& finished,
                  const std::function<void(size_t)>& inOrder) {
    std::vector<Worker> running;
    std::vector<bool> done(count, false);
    size_t next = 0, reported = 0;
    while (reported < count) {
        // parallel must be at least 1: with no worker running and none allowed to start, the outer
        // loop would not end.
        while (next < count && static_cast<int>(running.size()) < parallel) {
            auto worker = start(next, job);
            if (!worker) {
                WorkerOutput output;
                output.problem = std::string("no worker process could be started: ") + std::strerror(errno);
                finished(next, output);
                done[next] = true;
            } else {
                running.push_back(std::move(*worker));
            }
            ++next;
        }
        std::vector<pollfd> polls;
        for (const Worker& w : running)
            polls.push_back({w.fd, POLLIN, 0});
        if (!polls.empty() && poll(polls.data(), polls.size(), -1) < 0 && errno != EINTR)
            std::abort();
        // From the back, as erasing entry i shifts only entries already handled, so polls[i] and
        // running[i] stay a pair.
        for (size_t i = polls.size(); i-- > 0;) {
            if (!(polls[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            Worker& w = running[i];
            char buffer[65536];
            ssize_t n = read(w.fd, buffer, sizeof buffer);
            if (n > 0) {
                w.bytes.append(buffer, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            WorkerOutput output = finish(w);
            finished(w.index, output);
            done[w.index] = true;
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
        }
        // If job 2 ends before 0 and 1, reported stays 0; once 0 and then 1 have ended, the calls
        // for 1 and 2 follow together.
        while (reported < count && done[reported])
            inOrder(reported++);
    }
}

}  // namespace kavorm::tools
