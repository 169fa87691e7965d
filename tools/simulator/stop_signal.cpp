/*
 * Turns SIGINT and SIGTERM into a flag and a readable pipe, so that one poll can wait for the stop
 * and a descriptor together. The state belongs to the process, and all StopSignal objects share
 * it.
 */
#include "stop_signal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace kavorm::simulator {
namespace {

int gPipe[2] = {-1, -1};
std::atomic<bool> gStopped{false};
bool gReady = false;

void onSignal(int) {
    // Set before the write, so that a waiter woken by the pipe already sees the flag.
    gStopped = true;
    const char byte = 's';
    // Nobody reads the byte: the pipe stays readable for every waiter.
    [[maybe_unused]] ssize_t n = write(gPipe[1], &byte, 1);
}

}  // namespace

StopSignal::StopSignal() {
    if (gPipe[0] >= 0)
        return;
    // Non-blocking, so that the handler's write cannot hang on a full pipe.
    if (pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    gReady = sigaction(SIGINT, &action, nullptr) == 0 && sigaction(SIGTERM, &action, nullptr) == 0;
}

bool StopSignal::ready() const { return gReady; }

bool StopSignal::stopped() const { return gStopped; }

int StopSignal::fd() const { return gPipe[0]; }

bool StopSignal::wait(int ms, int fd) const {
    pollfd p[2] = {{gPipe[0], POLLIN, 0}, {fd, POLLIN, 0}};
    for (;;) {
        int n = poll(p, fd >= 0 ? 2 : 1, ms);
        if (n < 0 && errno == EINTR) {
            if (gStopped)
                return true;
            continue;
        }
        return gStopped || (n > 0 && (p[0].revents & POLLIN));
    }
}

}  // namespace kavorm::simulator
