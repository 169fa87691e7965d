// The module simulator as a child process of a test: started with its
// options, its announced address read from its standard output, stopped with
// SIGTERM. Standard error (the exchange log) is kept.
#pragma once

#include "support/process.h"

#include <string>
#include <sys/types.h>
#include <vector>

namespace kavorm::test {

class SimulatorProcess {
  public:
    // Starts the simulator with `args` (a --port 0 is added unless given) and
    // a values file holding `values`.
    explicit SimulatorProcess(const std::vector<std::string>& args, const std::string& values = "",
                              const std::vector<std::string>& environment = {});
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    // "ADDR:PORT" as announced ("listening on ADDR:PORT"); empty when the
    // simulator did not start.
    const std::string& address() const { return address_; }
    int port() const;
    // Stops it with `signal`; returns its exit code and its log.
    ProgramRun stop(int signal = 15 /* SIGTERM */);

  private:
    pid_t pid_ = -1;
    int outFd_ = -1, errFd_ = -1;
    std::string valuesPath_;
    std::string address_;
    bool stopped_ = false;
    ProgramRun run_;
};

// The simulator program of this build.
std::string simulatorProgram();

}  // namespace kavorm::test
