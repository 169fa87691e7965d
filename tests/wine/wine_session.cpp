#include "wine_session.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kavorm::test::wine {
namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::map<std::string, std::string> parseResult(const std::string& text) {
    std::map<std::string, std::string> result;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) {
            result[line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return result;
}

fs::path freshWorkDir(const WineSetup& setup) {
    static std::atomic<unsigned> counter{0};
    fs::path dir = fs::path(setup.workDir) /
                   (std::to_string(getpid()) + "-" + std::to_string(counter++));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Runs argv with the Wine environment in dir, standard output and standard
// error into files there; returns the exit code, -1 for a signal.
int spawn(const std::vector<std::string>& argv, const fs::path& dir, const WineSetup* setup) {
    const std::string outPath = (dir / "stdout.bin").string();
    const std::string errPath = (dir / "stderr.bin").string();
    std::vector<char*> cargv;
    for (const auto& arg : argv) cargv.push_back(const_cast<char*>(arg.c_str()));
    cargv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error(std::string("fork failed: ") + std::strerror(errno));
    }
    if (pid == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (setup != nullptr) {
            setenv("WINEPREFIX", setup->prefix.c_str(), 1);
            setenv("WINEARCH", setup->arch.c_str(), 1);
            setenv("WINEDEBUG", "-all", 1);
            setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
        }
        execvp(cargv[0], cargv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

const WineSetup* wineSetup() {
#if defined(KAVORM_WINE_HOST_EXE)
    static const WineSetup setup{KAVORM_WINE_EXECUTABLE, KAVORM_WINE_ARCH,     KAVORM_WINE_HOST_EXE,
                                 KAVORM_WINE_DLL,        KAVORM_WINE_PREFIX,   KAVORM_WINE_WORK_DIR,
                                 KAVORM_MINGW_OBJDUMP,   KAVORM_UNSHARE_EXECUTABLE};
    return &setup;
#else
    return nullptr;
#endif
}

HostRun runHost(const std::vector<std::string>& args, const std::vector<std::string>& launcher) {
    const WineSetup* setup = wineSetup();
    if (setup == nullptr) {
        throw std::logic_error("the Windows build is not configured for this test run");
    }
    const fs::path dir = freshWorkDir(*setup);
    std::vector<std::string> argv = launcher;
    argv.insert(argv.end(), {setup->wine, setup->hostExe, "--result", "result.txt"});
    argv.insert(argv.end(), args.begin(), args.end());

    HostRun run;
    run.exitCode = spawn(argv, dir, setup);
    run.out = readFile(dir / "stdout.bin");
    run.err = readFile(dir / "stderr.bin");
    run.result = parseResult(readFile(dir / "result.txt"));
    fs::remove_all(dir);
    return run;
}

std::optional<std::string> runTool(const std::vector<std::string>& argv) {
    const WineSetup* setup = wineSetup();
    if (setup == nullptr) {
        throw std::logic_error("the Windows build is not configured for this test run");
    }
    const fs::path dir = freshWorkDir(*setup);
    const int code = spawn(argv, dir, nullptr);
    std::string out = readFile(dir / "stdout.bin");
    fs::remove_all(dir);
    if (code != 0) return std::nullopt;
    return out;
}

HostRun runRead(const host_protocol::ReadRequest& read, const std::vector<std::string>& launcher) {
    std::vector<std::string> args{"read"};
    for (std::string& arg : host_protocol::toArguments(read)) args.push_back(std::move(arg));
    return runHost(args, launcher);
}

}  // namespace kavorm::test::wine
