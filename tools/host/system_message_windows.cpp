/*
 * Fetches the system's text for a code through a fixed buffer.
 */
#include "system_message.h"

#include <windows.h>

namespace kavorm::host {

std::string systemMessage(unsigned long code) {
    char text[1024];
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(code),
                       MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), text, static_cast<DWORD>(sizeof text), nullptr);
    // The length is 0 when the lookup fails, which gives an empty string.
    return std::string(text, length);
}

}  // namespace kavorm::host
