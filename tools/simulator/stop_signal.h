// The simulator's stop: SIGINT or SIGTERM makes a pipe readable, so that
// every wait (accepting, delaying, holding a silent connection) ends at once.
#pragma once

namespace kavorm::simulator {

class StopSignal {
  public:
    // Installs the handlers for SIGINT and SIGTERM (once per process).
    StopSignal();
    // False when the pipe or the handlers could not be set up.
    bool ready() const;
    bool stopped() const;
    // Waits up to `ms` milliseconds (-1: without end) for the stop, or for
    // `fd` (when not -1) to become readable. True when the stop came.
    bool wait(int ms, int fd = -1) const;
    int fd() const;
};

}  // namespace kavorm::simulator
