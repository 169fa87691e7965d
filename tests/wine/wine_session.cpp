/*
 * Runs programs in a working folder made for each run and hands back their exit code and output.
 * The host program's runs all go through runHost: runRead and runReads only turn requests into its
 * arguments and files. runHost, runWindowsProgram and runTool take the same steps: fetch the
 * setup, throw logic_error when there is none, make a folder, spawn, delete the folder. runTool
 * leaves out the session script and Wine.
 */
#include "wine/wine_session.h"

#include "support/process.h"

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kavorm::test::wine {
namespace {

namespace fs = std::filesystem;

// Splits at the first "=", so "a=b=c" gives key "a" and value "b=c". Lines without "=" are
// skipped, a repeated key keeps its last value, and empty text gives an empty map.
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

// The process id keeps test processes running side by side apart, the atomic counter the runs
// within one process: process 4711 gets 4711-0, then 4711-1.
fs::path freshWorkDir(const WineSetup& setup) {
    static std::atomic<unsigned> counter{0};
    fs::path dir = fs::path(setup.workDir) / (std::to_string(getpid()) + "-" + std::to_string(counter++));
    // Process ids come round again, so a folder of this name may be left from an earlier run; its
    // files must not mix with the new ones.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Runs argv in dir, returns the exit code (-1 for a signal) and the output.
ProgramRun spawn(const std::vector<std::string>& argv, const fs::path& dir) {
    ProgramOptions options;
    options.dir = dir;
    return runProgram(argv, options);
}

// The session script's run command, which puts a program into the Wine
// environment of the test run.
std::vector<std::string> inWine(const WineSetup& setup) { return {setup.session, "run", setup.prefix, setup.arch}; }

}  // namespace

const WineSetup* wineSetup() {
#if defined(KAVORM_WINE_HOST_EXE)
    // Filled by position: the order must follow WineSetup's fields, and as all are strings the
    // compiler does not notice two swapped ones. Being static, the setup stays valid for the whole
    // process.
    static const WineSetup setup{KAVORM_WINE_EXECUTABLE, KAVORM_WINE_ARCH,     KAVORM_WINE_HOST_EXE,
                                 KAVORM_WINE_DLL,        KAVORM_WINE_PREFIX,   KAVORM_WINE_SESSION,
                                 KAVORM_WINE_WORK_DIR,   KAVORM_MINGW_OBJDUMP, KAVORM_UNSHARE_EXECUTABLE,
                                 KAVORM_WINE_KIT_DIR,    KAVORM_MINGW_CC};
    return &setup;
#else
    return nullptr;
#endif
}

HostRun runHost(const std::vector<std::string>& args, const std::vector<std::string>& launcher,
                const std::vector<HostFile>& files) {
    const WineSetup* setup = wineSetup();
    if (setup == nullptr) {
        throw std::logic_error("the Windows build is not configured for this test run");
    }
    const fs::path dir = freshWorkDir(*setup);
    for (const HostFile& file : files) {
        std::ofstream out(dir / file.name, std::ios::binary);
        out.write(file.bytes.data(), static_cast<std::streamsize>(file.bytes.size()));
        // Also catches a file that could not be opened, since writing to it leaves the stream
        // failed.
        if (!out)
            throw std::runtime_error("cannot write " + (dir / file.name).string());
    }
    // The launcher comes first so that what it sets up, such as env's variables, is inherited by
    // the session script and by Wine. The order is launcher, session run command, wine, host
    // program, --result, args.
    std::vector<std::string> argv = launcher;
    for (std::string& part : inWine(*setup))
        argv.push_back(std::move(part));
    argv.insert(argv.end(), {setup->wine, setup->hostExe, "--result", "result.txt"});
    argv.insert(argv.end(), args.begin(), args.end());

    const ProgramRun program = spawn(argv, dir);
    HostRun run;
    run.exitCode = program.exitCode;
    run.out = program.out;
    run.err = program.err;
    // Must come before remove_all, which deletes the result file with the folder.
    run.result = parseResult(readFile(dir / "result.txt"));
    fs::remove_all(dir);
    return run;
}

ProgramRun runWindowsProgram(const std::string& exe, const std::vector<std::string>& args) {
    const WineSetup* setup = wineSetup();
    if (setup == nullptr) {
        throw std::logic_error("the Windows build is not configured for this test run");
    }
    const fs::path dir = freshWorkDir(*setup);
    std::vector<std::string> argv = inWine(*setup);
    argv.insert(argv.end(), {setup->wine, exe});
    argv.insert(argv.end(), args.begin(), args.end());

    ProgramRun run = spawn(argv, dir);
    fs::remove_all(dir);
    return run;
}

// Gives nullopt for a non-zero exit code, which includes the -1 of a signal; a success that
// printed nothing gives an empty string. Standard error is dropped.
std::optional<std::string> runTool(const std::vector<std::string>& argv) {
    const WineSetup* setup = wineSetup();
    if (setup == nullptr) {
        throw std::logic_error("the Windows build is not configured for this test run");
    }
    const fs::path dir = freshWorkDir(*setup);
    const ProgramRun program = spawn(argv, dir);
    fs::remove_all(dir);
    if (program.exitCode != 0)
        return std::nullopt;
    return program.out;
}

HostRun runRead(const host_protocol::ReadRequest& read, const std::vector<std::string>& launcher) {
    std::vector<std::string> args{"read"};
    for (std::string& arg : host_protocol::toArguments(read))
        args.push_back(std::move(arg));
    return runHost(args, launcher);
}

// Each request becomes one line of reads.txt; the name in the arguments and the name of the
// written file must agree.
HostRun runReads(const std::vector<host_protocol::ReadRequest>& reads) {
    std::string lines;
    for (const host_protocol::ReadRequest& read : reads)
        lines += host_protocol::toLine(read) + "\n";
    return runHost({"reads", "reads.txt"}, {}, {{"reads.txt", lines}});
}

}  // namespace kavorm::test::wine
