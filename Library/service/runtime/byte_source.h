// Bytes in memory given to a context as a connection gives them: the one
// byte source behind every read from memory (the reply reader from bytes,
// the fuzz targets, the serializer tests).
#pragma once

#include <cstddef>
#include <cstring>

namespace kavorm::receive {

struct ByteSource {
    const char* next = nullptr;
    size_t left = 0;
    size_t perReceive = 0;  // at most this many bytes per receive; 0: as many as asked for

    // The next bytes into `buffer` (at most `capacity`); 0 at the end, which
    // is the end of the connection.
    size_t take(char* buffer, size_t capacity) noexcept {
        size_t n = capacity < left ? capacity : left;
        if (perReceive && n > perReceive)
            n = perReceive;
        if (n == 0)
            return 0;
        std::memcpy(buffer, next, n);
        next += n;
        left -= n;
        return n;
    }
};

}  // namespace kavorm::receive
