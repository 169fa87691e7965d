// The benchmark's module: a child process on loopback that answers each
// known request with its reply, then closes its sending side (so a raw
// client sees where the reply ends) and waits for the client to close.
// One connection at a time, as the benchmark's calls come.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>

namespace kavorm::bench {

class ModuleProcess {
  public:
    // `replies`: request bytes -> reply bytes. An unknown request is
    // answered by closing the connection.
    explicit ModuleProcess(const std::map<std::string, std::string>& replies);
    ~ModuleProcess();
    ModuleProcess(const ModuleProcess&) = delete;
    ModuleProcess& operator=(const ModuleProcess&) = delete;

    std::uint16_t port() const { return port_; }

  private:
    pid_t pid_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace kavorm::bench
