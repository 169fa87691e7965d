// Fuzz target: the reply reader, from the bytes a module sends (bare XML or
// behind an HTTP header), read at once and one byte per receive
// (reply_reading.h).
#include "reply_reading.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kavorm::fuzz::readReplyBothWays(data, size, 1);
    return 0;
}
