// Runs the cross-built host program under Wine, in the test run's prefix,
// and collects what it wrote: standard output and standard error as bytes
// (the host program keeps them in binary mode) and its result file.
#pragma once

#include "host_protocol.h"
#include "support/process.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kavorm::test::wine {

struct HostRun {
    int exitCode = -1;                          // -1 when the process did not exit normally
    std::string out;                            // standard output, byte for byte
    std::string err;                            // standard error, byte for byte
    std::map<std::string, std::string> result;  // "key=value" lines of the result file
};

// The Windows build's files and the Wine tools, as the build configured
// them; null when the Windows build is not part of this test run.
struct WineSetup {
    std::string wine;     // the wine program
    std::string arch;     // WINEARCH of the prefix: "win32", or "win64" for the 64-bit build
    std::string hostExe;  // kavorm-host.exe
    std::string dll;      // KavormCommonPrivate.dll
    std::string prefix;   // the WINEPREFIX of the test run
    std::string session;  // wine-session.sh, whose run command sets the Wine environment
    std::string workDir;  // where each run gets its own working folder
    std::string objdump;  // the mingw objdump that reads the DLL's headers
    std::string unshare;  // util-linux unshare, for runs with a resolver of their own
    std::string kitDir;   // the unpacked ship kit (its top folder)
    std::string mingwCc;  // the mingw C compiler, for programs built against the kit
};
const WineSetup* wineSetup();

// A file written into the host program's working folder before it runs:
// its name there and its bytes.
struct HostFile {
    std::string name;
    std::string bytes;
};

// Runs "wine kavorm-host.exe --result result.txt ARGS..." in a fresh
// working folder holding `files`. `launcher`, when given, is put in front of
// the wine command (a program and its arguments).
HostRun runHost(const std::vector<std::string>& args, const std::vector<std::string>& launcher = {},
                const std::vector<HostFile>& files = {});

// Runs the host program's read command ("read" and the request's arguments).
HostRun runRead(const host_protocol::ReadRequest& read, const std::vector<std::string>& launcher = {});

// Runs the host program's reads command: all of `reads` in one process.
HostRun runReads(const std::vector<host_protocol::ReadRequest>& reads);

// Runs the Windows program `exe` with ARGS under Wine in a fresh working
// folder (no result file).
ProgramRun runWindowsProgram(const std::string& exe, const std::vector<std::string>& args);

// Runs a program of the build machine and returns its standard output.
std::optional<std::string> runTool(const std::vector<std::string>& argv);

}  // namespace kavorm::test::wine
