/*
 * Runs a child program with its output going to two files in its working folder, waits for it and
 * reads the files back, so much output cannot block the child as a full pipe would. The file
 * reader and the descriptor count also stand on their own.
 */
#include "support/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace kavorm::test {
namespace {

namespace fs = std::filesystem;

fs::path temporaryDir() {
    static std::atomic<unsigned> counter{0};
    fs::path dir =
        fs::temp_directory_path() / ("kavorm-run-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
    // The process id and the counter keep folders apart between and within running processes; an
    // earlier process with the same id may have left this one behind.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

}  // namespace

ProgramRun runProgram(const std::vector<std::string>& argv, const ProgramOptions& options) {
    const bool temporary = options.dir.empty();
    const fs::path dir = temporary ? temporaryDir() : options.dir;
    const std::string outPath = (dir / "stdout.bin").string();
    const std::string errPath = (dir / "stderr.bin").string();
    std::vector<char*> args;
    // The pointers refer to argv's own strings, which stay alive until the exec; execvp needs the
    // null at the end.
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    ProgramRun run;
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || chdir(dir.c_str()) != 0)
            _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        for (const auto& [name, value] : options.environment) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        execvp(args[0], args.data());
        // A failed exec shows up as exit code 127 and a failed setup above as 126. _exit skips the
        // exit handlers and stream buffers copied from the parent.
        _exit(127);
    }
    if (pid > 0) {
        int status = 0;
        pid_t waited;
        while ((waited = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
        }
        // A child ended by a signal leaves exitCode at -1.
        if (waited == pid && WIFEXITED(status))
            run.exitCode = WEXITSTATUS(status);
    }
    run.out = readFile(outPath);
    run.err = readFile(errPath);
    if (temporary)
        fs::remove_all(dir);
    return run;
}

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv);
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The count includes the descriptor that opendir holds meanwhile: with only 0, 1 and 2 open it
// gives 4.
int openDescriptors() {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return -1;
    int count = 0;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    closedir(dir);
    return count;
}

}  // namespace kavorm::test
