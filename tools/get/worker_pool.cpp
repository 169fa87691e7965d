/*
 * Reads each task's value in a forked process and reports the results in task order. start() forks
 * a child that runs readValue() and sends the encoded result through a pipe; runAll() collects the
 * bytes with poll, and finish() decodes them once a pipe ends. Results that come early wait in a
 * map, while progress is called as soon as a worker has finished.
 */
#include "worker_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

namespace kavorm::get {
namespace {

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
        // An interrupted write is tried again; another failure ends the sending, and the parent
        // finds the result incomplete.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        at += static_cast<size_t>(n);
    }
}

std::optional<Worker> start(size_t index, const Task& task) {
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
        // readValue() redirects descriptors 1 and 2, which here belong to the child, so the
        // parent's output is not disturbed.
        writeAll(fds[1], encode(readValue(task.host, task.key)));
        _exit(0);
    }
    // The parent must give up its write end before the next fork, or that child would hold it open
    // and end of file would come late.
    close(fds[1]);
    return Worker{index, pid, fds[0], {}};
}

ReadResult finish(Worker& w) {
    close(w.fd);
    int status = 0;
    while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
    }
    ReadResult result;
    // decode() refuses bytes that are cut short, so a worker that died while writing gives a
    // failure, not a partial value.
    if (!decode(w.bytes, result)) {
        result = ReadResult{};
        result.problem = WIFSIGNALED(status)
                             ? "the read's worker process ended by signal " + std::to_string(WTERMSIG(status))
                             : "the read's worker process ended without a result";
    }
    return result;
}

}  // namespace

void runAll(const std::vector<Task>& tasks, int parallel, const std::function<void(size_t, const ReadResult&)>& done,
            const std::function<void(size_t, size_t)>& progress) {
    std::vector<Worker> running;
    std::map<size_t, ReadResult> waiting;  // done, but a task before them is not
    size_t next = 0, reported = 0, finished = 0, failed = 0;
    while (reported < tasks.size()) {
        while (next < tasks.size() && static_cast<int>(running.size()) < parallel) {
            auto worker = start(next, tasks[next]);
            if (!worker) {
                ReadResult result;
                result.problem = std::string("no worker process could be started: ") + std::strerror(errno);
                waiting.emplace(next, result);
                ++finished;
                ++failed;
            } else {
                running.push_back(std::move(*worker));
            }
            ++next;
        }
        std::vector<pollfd> polls;
        for (const Worker& w : running)
            polls.push_back({w.fd, POLLIN, 0});
        // An interrupted poll leaves revents at 0, so the loop below does nothing and the next
        // round polls again.
        if (!polls.empty() && poll(polls.data(), polls.size(), -1) < 0 && errno != EINTR)
            std::abort();
        // Backwards, so that erase() moves only workers whose polls entry has been used.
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
            ReadResult result = finish(w);
            ++finished;
            failed += !result.ok;
            waiting.emplace(w.index, std::move(result));
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
            progress(finished, failed);
        }
        // If task 1 ends first it waits; when task 0 ends, find(0) and then find(1) succeed and
        // both are reported.
        for (auto it = waiting.find(reported); it != waiting.end(); it = waiting.find(reported)) {
            // The callback gets a reference into the map, valid only until the erase() below.
            done(reported, it->second);
            waiting.erase(it);
            ++reported;
        }
    }
}

}  // namespace kavorm::get
