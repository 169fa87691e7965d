// The operating system's message text for an error number, as the
// toolkit's runtime takes it for socket errors (on Windows: the system
// message table through FormatMessageA, neutral language, the text kept
// whole with its line break).
#pragma once

#include <string>

namespace kavorm::host {

std::string systemMessage(unsigned long code);

}  // namespace kavorm::host
