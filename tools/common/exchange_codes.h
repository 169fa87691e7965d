// What the toolkit's codes of a failed exchange mean, in words, for the
// tools' reasons.
#pragma once

#include <string>

namespace kavorm::tools {

// The text for the exchange's toolkit code `code`: a fault's code, a reply
// the reader refused, an HTTP status, or -1, the connection's end (with
// `timeLimit`: or no reply within the time limit).
std::string exchangeCodeText(int code, bool timeLimit);

}  // namespace kavorm::tools
