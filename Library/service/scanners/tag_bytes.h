// The bytes of a start tag as its direct reading takes them
// (encoding/start_tag_reading.h), by kind, and the ends of its names and
// quoted values, and the end of an end tag's name: sixteen bytes at a time with SSE2 where the build has it
// (the 64-bit targets), a byte at a time otherwise; the byte-at-a-time
// readers are kept for the tests, which compare the two.
#pragma once

#include <cstddef>
#include <initializer_list>

namespace kavorm::tags {

// The blanks (the runtime's reader takes every code from 1 to 32 as blank;
// the others among them are left to it), the bytes of names, and the bytes of
// processing instructions and quoted values that the runtime reads as
// themselves (printable ASCII and the blanks, without "<" and "&": markup
// and references inside a value are the runtime's).
enum : unsigned char { kBlank = 1, kName = 2, kPlain = 4 };

struct Kinds {
    unsigned char of[256] = {};
    constexpr Kinds() {
        for (int c = 0x20; c <= 0x7E; ++c)
            of[c] = c == '<' || c == '&' ? 0 : kPlain;
        for (int c : {' ', '\t', '\n', '\r'})
            of[c] = kBlank | kPlain;
        for (int c = 'a'; c <= 'z'; ++c)
            of[c] |= kName;
        for (int c = 'A'; c <= 'Z'; ++c)
            of[c] |= kName;
        for (int c = '0'; c <= '9'; ++c)
            of[c] |= kName;
        for (int c : {'_', '-', '.', ':'})
            of[c] |= kName;
    }
};
inline constexpr Kinds kKinds;

inline bool blank(unsigned char c) { return kKinds.of[c] & kBlank; }
inline bool nameByte(unsigned char c) { return kKinds.of[c] & kName; }
inline bool plainByte(unsigned char c) { return kKinds.of[c] & kPlain; }

// The first byte from `p` (at most `n`) that is not a name byte.
size_t nameEnd(const unsigned char* b, size_t p, size_t n);
size_t nameEndBytewise(const unsigned char* b, size_t p, size_t n);

// The closing `quote` of a value from `p`, or `n` when a byte that is not
// plain comes first or the value goes on past `n`.
size_t valueEnd(const unsigned char* b, size_t p, size_t n, unsigned char quote);
size_t valueEndBytewise(const unsigned char* b, size_t p, size_t n, unsigned char quote);

// The first byte from `p` (at most `n`) that ends an end tag's name as the
// runtime's reader ends it: a code up to 32, "<", ">", a quote or "&".
size_t endTagNameEnd(const unsigned char* b, size_t p, size_t n);
size_t endTagNameEndBytewise(const unsigned char* b, size_t p, size_t n);

}  // namespace kavorm::tags
