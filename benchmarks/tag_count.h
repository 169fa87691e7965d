// The tag scan of the "raw + tag scan" yardstick: every "<" and ">" of the
// received bytes found and counted, with vector instructions. Every correct
// reader of a reply has to find at least these bytes, so the raw exchange
// with this scan after each receive costs less than any of them.
#pragma once

#include "vector_choice.h"

#include <cstddef>

namespace kavorm::bench {

// The number of "<" and ">" among the `size` bytes at `bytes`.
std::size_t countTags(Vector vector, const char* bytes, std::size_t size);

}  // namespace kavorm::bench
