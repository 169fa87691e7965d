/*
 * Finds where a name, a quoted value or an end tag's name stops in a buffer. The finders take a
 * start p and a limit n and return an index no greater than n. With SSE2 they turn 16 bytes at a
 * time into a bit mask and pass the last bytes, fewer than 16, to the bytewise versions, so the
 * two versions must agree on every byte. Nothing at or past n is loaded.
 */
#include "service/scanners/tag_bytes.h"

#if defined(__SSE2__)
#  include <emmintrin.h>
#endif

namespace kavorm::tags {

size_t nameEndBytewise(const unsigned char* b, size_t p, size_t n) {
    while (p < n && nameByte(b[p]))
        ++p;
    return p;
}

size_t valueEndBytewise(const unsigned char* b, size_t p, size_t n, unsigned char quote) {
    // The quote is tested before plainness because a quote is itself a plain byte. A result of n
    // means that no closing quote was found, whatever the reason.
    for (; p < n; ++p) {
        if (b[p] == quote)
            return p;
        if (!plainByte(b[p]))
            return n;
    }
    return n;
}

namespace {

// Wider than nameByte: "/" and bytes from 0x80 do not end the name here.
bool endsEndTagName(unsigned char c) { return c <= 32 || c == '<' || c == '>' || c == '"' || c == '\'' || c == '&'; }

}  // namespace

size_t endTagNameEndBytewise(const unsigned char* b, size_t p, size_t n) {
    while (p < n && !endsEndTagName(b[p]))
        ++p;
    return p;
}

#if defined(__SSE2__)

namespace {

__m128i bytes(char c) { return _mm_set1_epi8(c); }

// Bit i: byte i of the 16 at `b` is (a signed compare: every byte from 0x80
// is below any of the bounds).
unsigned nameBytes(const unsigned char* b) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    // Setting bit 0x20 folds capitals onto small letters, so one range test serves both: "A"
    // (0x41) becomes 0x61, while "@" becomes 0x60 and "[" becomes 0x7B, both just outside the
    // range.
    const __m128i lower = _mm_or_si128(v, bytes(0x20));
    const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(lower, bytes('a' - 1)), _mm_cmplt_epi8(lower, bytes('z' + 1)));
    // "-", ".", the digits and ":", without the "/" among them.
    const __m128i digit =
        _mm_andnot_si128(_mm_cmpeq_epi8(v, bytes('/')),
                         _mm_and_si128(_mm_cmpgt_epi8(v, bytes('-' - 1)), _mm_cmplt_epi8(v, bytes(':' + 1))));
    const __m128i name = _mm_or_si128(_mm_or_si128(letter, digit), _mm_cmpeq_epi8(v, bytes('_')));
    return static_cast<unsigned>(_mm_movemask_epi8(name));
}

// Bit i: byte i of the 16 at `b` is below 0x20 (the blanks among them), from
// 0x7F, "<", "&" or the quote.
unsigned valueStops(const unsigned char* b, unsigned char quote) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    // The first compare also catches bytes from 0x80, which are negative when signed; 0x7F needs
    // the second.
    const __m128i outside = _mm_or_si128(_mm_cmplt_epi8(v, bytes(0x20)), _mm_cmpgt_epi8(v, bytes(0x7E)));
    const __m128i markup = _mm_or_si128(_mm_cmpeq_epi8(v, bytes('<')), _mm_cmpeq_epi8(v, bytes('&')));
    const __m128i stop =
        _mm_or_si128(_mm_or_si128(outside, markup), _mm_cmpeq_epi8(v, bytes(static_cast<char>(quote))));
    return static_cast<unsigned>(_mm_movemask_epi8(stop));
}

// Bit i: byte i of the 16 at `b` ends an end tag's name.
unsigned endTagNameStops(const unsigned char* b) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
    // The unsigned minimum equals the byte only when it is at most 32. A signed compare would also
    // take bytes from 0x80 as stops.
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(v, bytes(32)), v);
    const __m128i markup = _mm_or_si128(_mm_cmpeq_epi8(v, bytes('<')), _mm_cmpeq_epi8(v, bytes('>')));
    const __m128i quotes = _mm_or_si128(_mm_cmpeq_epi8(v, bytes('"')), _mm_cmpeq_epi8(v, bytes('\'')));
    const __m128i stop =
        _mm_or_si128(_mm_or_si128(control, markup), _mm_or_si128(quotes, _mm_cmpeq_epi8(v, bytes('&'))));
    return static_cast<unsigned>(_mm_movemask_epi8(stop));
}

}  // namespace

size_t endTagNameEnd(const unsigned char* b, size_t p, size_t n) {
    // p must not exceed n: the difference is unsigned and would wrap to a huge count.
    while (n - p >= 16) {
        const unsigned stops = endTagNameStops(b + p);
        if (stops)
            return p + static_cast<size_t>(__builtin_ctz(stops));
        p += 16;
    }
    return endTagNameEndBytewise(b, p, n);
}

size_t nameEnd(const unsigned char* b, size_t p, size_t n) {
    while (n - p >= 16) {
        // The complement also sets the upper 16 bits; unmasked, a block of 16 name bytes would
        // report an end at p + 16.
        const unsigned others = ~nameBytes(b + p) & 0xFFFFu;
        if (others)
            return p + static_cast<size_t>(__builtin_ctz(others));
        p += 16;
    }
    return nameEndBytewise(b, p, n);
}

size_t valueEnd(const unsigned char* b, size_t p, size_t n, unsigned char quote) {
    while (n - p >= 16) {
        const unsigned stops = valueStops(b + p, quote);
        if (!stops) {
            p += 16;
            continue;
        }
        // The mask also stops at tab, LF and CR, which a value may hold. With a tab at bit 3, p
        // moves on by 3, then by 1, and the next load starts right after the tab.
        p += static_cast<size_t>(__builtin_ctz(stops));
        if (b[p] == quote)
            return p;
        if (!plainByte(b[p]))
            return n;
        ++p;  // a blank
    }
    return valueEndBytewise(b, p, n, quote);
}

#else

size_t endTagNameEnd(const unsigned char* b, size_t p, size_t n) { return endTagNameEndBytewise(b, p, n); }

size_t nameEnd(const unsigned char* b, size_t p, size_t n) { return nameEndBytewise(b, p, n); }

size_t valueEnd(const unsigned char* b, size_t p, size_t n, unsigned char quote) {
    return valueEndBytewise(b, p, n, quote);
}

#endif

}  // namespace kavorm::tags
