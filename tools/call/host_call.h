// One host's call: the request built from the command line's fields, sent,
// and its reply or failure folded into an outcome.
#pragma once

#include "reply_format.h"

#include <string>
#include <utility>
#include <vector>

namespace kavorm::call {

// `host` is HOST or HOST:PORT (port 5555 when none is given). The fields
// were checked when the command line was read. `timeLimit`: a time limit
// was in force (an end of input may be its expiry).
Outcome callHost(const std::string& host, const catalogue::Record& request,
                 const std::vector<std::pair<std::string, std::string>>& fields, bool timeLimit);

}  // namespace kavorm::call
