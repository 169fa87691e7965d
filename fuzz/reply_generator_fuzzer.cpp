// Fuzz target: replies of the service's shape built from the input
// (reply_generator.h), read at once and in small pieces per receive
// (reply_reading.h). A reply of more than 64 KiB is read the second time
// 509 bytes per receive instead of one, so that a large reply does not cost
// a million receives.
#include "reply_generator.h"
#include "reply_reading.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string reply = kavorm::fuzz::generateReply(data, size);
    kavorm::fuzz::readReplyBothWays(reinterpret_cast<const uint8_t*>(reply.data()), reply.size(),
                                    reply.size() > (64u << 10) ? 509 : 1);
    return 0;
}
