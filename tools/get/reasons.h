// Why a read failed, in words: from the library's return code and the
// diagnostic lines it wrote.
#pragma once

#include "value_read.h"

#include <string>

namespace kavorm::get {

// `timeLimit`: a time limit was in force (an end of input may be its expiry).
std::string reasonOf(const ReadResult& result, bool timeLimit);

}  // namespace kavorm::get
