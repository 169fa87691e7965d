// kavorm-host: loads the library the way a host application does, calls
// its exports and reports what they return.
//
//   kavorm-host [OPTION...] exports
//   kavorm-host [OPTION...] read HOST KEYHEX|- SIZE FILLHEX [FLAG...]
//   kavorm-host [OPTION...] reads FILE
//   kavorm-host [OPTION...] message ERRNUM
//
// Options: --dll PATH (the library to load), --result FILE (where the
// host's findings go), --text-mode (keep the C run-time's default line-end
// translation of standard output and standard error).
//
// The library's own lines go to standard output and standard error
// untouched (binary mode unless --text-mode); the host's findings go to
// FILE as "key=value" lines, or to standard output when no --result is
// given. The read's FLAGs: null-host, null-key, null-value (pass null for
// that argument), buffer=N (provide N bytes of buffer instead of
// max(SIZE, 0)), by-ordinal (call the read through ordinal 100), hex-host
// (HOST is the host text's bytes in hex, "-" for the empty text, so that
// any text survives the Windows command line). "reads" makes the reads that
// FILE lists, one read's arguments per line, in one process.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "host_protocol.h"
#include "module.h"
#include "result_sink.h"
#include "stream_mode.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: kavorm-host [--dll PATH] [--result FILE] [--text-mode] exports\n"
                 "       kavorm-host [--dll PATH] [--result FILE] [--text-mode] %s\n"
                 "       kavorm-host [--dll PATH] [--result FILE] [--text-mode] %s\n"
                 "       kavorm-host [--result FILE] message ERRNUM\n",
                 kavorm::host_protocol::kReadUsage, kavorm::host_protocol::kReadsUsage);
    return kavorm::host::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kavorm::host;
    std::string dll = Module::defaultPath();
    std::string resultPath;
    bool textMode = false;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--text-mode")
            textMode = true;
        else if (option == "--dll" && i + 1 < argc)
            dll = argv[++i];
        else if (option == "--result" && i + 1 < argc)
            resultPath = argv[++i];
        else
            break;
    }
    if (i >= argc)
        return usage();
    if (!textMode)
        useBinaryStreams();
    const std::string command = argv[i];
    const std::vector<std::string> args(argv + i + 1, argv + argc);

    ResultSink results;
    if (!results.open(resultPath)) {
        std::fprintf(stderr, "kavorm-host: cannot create %s\n", resultPath.c_str());
        return kExitUsage;
    }
    if (command == "message") {
        const int code = runMessage(results, args);
        if (code == kExitUsage)
            usage();
        return results.close() ? code : kExitUsage;
    }
    Module module;
    if (!module.open(dll)) {
        results.put("error", module.error());
        results.close();
        return kExitLoad;
    }
    int code = kExitUsage;
    if (command == "exports" && args.empty())
        code = runExports(module, results);
    else if (command == "read")
        code = runRead(module, results, args);
    else if (command == "reads")
        code = runReads(module, results, args);
    else
        usage();
    return results.close() ? code : kExitUsage;
}
