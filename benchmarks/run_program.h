// Runs a program of the build machine and collects its standard output.
#pragma once

#include <string>
#include <vector>

namespace kavorm::bench {

struct ProgramRun {
    int status = -1;    // exit status, -1 when it did not exit normally
    std::string out;    // standard output
};

// `environment`: "NAME=value" entries added to this process's environment.
ProgramRun runProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment = {});

}  // namespace kavorm::bench
