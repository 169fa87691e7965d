// The host program's commands. Each returns the process exit code:
// 0 when every call was made (whatever the calls returned), 2 for a usage
// error, 3 when an export the command needs cannot be resolved.
#pragma once

#include <string>
#include <vector>

#include "module.h"
#include "result_sink.h"

namespace kavorm::host {

inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitMissingExport = 3;
inline constexpr int kExitLoad = 4;

// Resolves every export by name and by ordinal and calls
// fnKavormCommonPrivate and DllMain (reasons 0 to 3).
int runExports(const Module& module, ResultSink& results);

// One configuration-value read: HOST KEYHEX SIZE FILLHEX [FLAG...].
int runRead(const Module& module, ResultSink& results, const std::vector<std::string>& args);

// Many configuration-value reads in this process: FILE holds one read's
// arguments per line.
int runReads(const Module& module, ResultSink& results, const std::vector<std::string>& args);

// The system's message text for an error number: ERRNUM.
int runMessage(ResultSink& results, const std::vector<std::string>& args);

}  // namespace kavorm::host
