/*
 * Takes the text for an errno value from strerror.
 */
#include "system_message.h"

#include <cstring>

namespace kavorm::host {

std::string systemMessage(unsigned long code) { return std::strerror(static_cast<int>(code)); }

}  // namespace kavorm::host
