// The configuration-value read without a connection: the module's reply
// bytes fed to the library's own reply reader and outcome, in this process.
// For what the reader decides; what needs a connection (closing, framing
// over real receives, the connection's state, a module that does not answer)
// runs against the fake module.
#pragma once

#include "support/fake_module.h"
#include "targets/read_target.h"

namespace kavorm::test {

// Reads the script's reply as the call would receive it (in the script's
// pieces, its end the end of the connection) on a context set up as the call
// sets up its own, and folds it into the call's outcome: return code,
// standard output and standard error, the value buffer as `call` describes
// it. The script must answer.
ReadOutcome readFromBytes(const ModuleScript& script, const ReadCall& call);

}  // namespace kavorm::test
