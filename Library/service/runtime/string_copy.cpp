// The bounded string copy the runtime's soap_strcpy uses (soapdefs.h).
#include "toolkit/soapdefs.h"

#include <cstring>

extern "C" size_t kavorm_strlcpy(char* destination, const char* source, size_t size) noexcept {
    size_t length = std::strlen(source);
    if (size > 0) {
        size_t n = length < size - 1 ? length : size - 1;
        std::memmove(destination, source, n);
        destination[n] = '\0';
    }
    return length;
}
