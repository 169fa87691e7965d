// The bulk of a reply, passed 64 bytes at a time: where the runtime's
// element reader stands in text and no other reading is under way
// (markup_reading.h), bytes that hold no blank, no byte from 0x21 to 0x26
// ("!", quotes, "%", "&", ...), no "?", no byte from 0x80, and no "<" that
// is not closed by a ">" before the next "<" hold only start tags without
// attributes, end tags and text: after their last ">" (or after a block
// that ends outside every tag) the reading is back in text, and no name has
// been read. Whole blocks pass so, a tag carried from one into the next;
// a block that stops that passes as far as it lets. Runs of
// "<item>123</item>" and of hexadecimal text pass so, vectorised where the
// processor can (SSE2, AVX2: chosen when the library first runs, on both
// targets), else by a byte loop that finds the same.
#pragma once

#include <cstddef>

namespace kavorm::markup {

// ByteLoop passes no block (every byte goes through the reading, the
// reference the others are tested against); Bytes finds the blocks with a
// byte loop, Sse2 and Avx2 with vector instructions.
enum class Scan : unsigned char { ByteLoop, Bytes, Sse2, Avx2 };

// How many of the `n` bytes at `bytes` pass as above, in whole blocks from
// the first (a block is 64 bytes: fewer than that at the end never pass);
// with `bracketStops`, a "]" stops them too.
size_t quietPrefix(const unsigned char* bytes, size_t n, bool bracketStops = false);

// The scan quietPrefix uses: the best one the processor has, unless a test
// chose another; every scan finds the same. useScan returns false (and
// changes nothing) for a scan the processor lacks.
Scan scanInUse();
bool useScan(Scan scan);

}  // namespace kavorm::markup
