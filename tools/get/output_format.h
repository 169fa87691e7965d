// The lines kavorm-get prints for each read.
#pragma once

#include "get_options.h"
#include "value_read.h"

#include <string>

namespace kavorm::get {

// What goes to standard output for one read: the value's line (text, hex),
// its bytes (raw) or its object (json, also for a failure); empty for a
// failure in the other formats. `withHost`: several hosts are read.
std::string formatResult(Format format, const std::string& host, const std::string& key, const ReadResult& result,
                         const std::string& reason, bool withHost);

// The value as text: without its one terminating zero; printable ASCII as it
// is, '"' and '\' escaped, every other byte as \xNN.
std::string escapedText(const std::string& value);

}  // namespace kavorm::get
