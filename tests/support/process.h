// Programs and process state the tests look at: running a program with its
// output collected, reading a file whole, counting this process's open
// descriptors.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kavorm::test {

struct ProgramRun {
    int exitCode = -1;  // -1 when the program did not exit normally (or could not start)
    std::string out;    // standard output, byte for byte
    std::string err;    // standard error, byte for byte
};

struct ProgramOptions {
    // The program's working folder, where its output is collected too
    // ("stdout.bin", "stderr.bin"); empty: a temporary folder of its own,
    // removed afterwards.
    std::filesystem::path dir;
    // Variables set (a value) or removed (nullopt) for the program only.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
};

// Runs argv (the program found through PATH unless it names a file) with
// standard input from /dev/null and waits for it.
ProgramRun runProgram(const std::vector<std::string>& argv, const ProgramOptions& options = {});

// The same for `program` and its arguments.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args);

// The file's bytes; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// Descriptors open in this process, -1 when they cannot be counted.
int openDescriptors();

}  // namespace kavorm::test
