#include "service/scanners/quiet_blocks.h"

#include <atomic>
#include <cstdint>

#if defined(__i386__) || defined(__x86_64__)
#  include <immintrin.h>
#  define KAVORM_X86 1
#endif

namespace kavorm::markup {
namespace {

constexpr size_t kBlock = 64;

// The bytes of one block that stop a pass: their bit set in `stop`, and
// every "<" and ">" in `less` and `greater`.
struct Block {
    std::uint64_t stop, less, greater;
};

template <bool kBracket>
bool stopsPass(unsigned char c) {
    return c < 0x27 || c == '?' || c >= 0x80 || (kBracket && c == ']');
}

// How far the block lets the reading pass from text back to text (kBlock:
// all of it, then the next block is looked at).
__attribute__((always_inline)) inline size_t passable(const Block& b) {
    const std::uint64_t marks = b.stop | b.less;
    if (!marks)
        return kBlock;
    const size_t first = static_cast<size_t>(__builtin_ctzll(marks));
    if (!b.greater)
        return first;
    const unsigned last = 63u - static_cast<unsigned>(__builtin_clzll(b.greater));
    const std::uint64_t upTo = last == 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (last + 1)) - 1;
    if (b.stop & upTo)
        return first;
    // Each "<" before the last ">" is followed by a ">" before any other
    // "<": adding the bit after each "<" to the bits of the bytes that are
    // neither carries up to the next one that is, which must be a ">".
    const std::uint64_t tags = b.less | b.greater;
    const std::uint64_t next = (~tags + ((b.less & upTo) << 1)) & tags;
    if (next & b.less)
        return first;
    return last + 1;
}

template <bool kBracket>
Block bytesBlock(const unsigned char* p) {
    Block b{0, 0, 0};
    for (size_t i = 0; i < kBlock; ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        if (stopsPass<kBracket>(p[i]))
            b.stop |= bit;
        if (p[i] == '<')
            b.less |= bit;
        else if (p[i] == '>')
            b.greater |= bit;
    }
    return b;
}

// a + b + carry (0 or 1), and whether that carries out of 64 bits.
__attribute__((always_inline)) inline bool addCarrying(std::uint64_t a, std::uint64_t b, std::uint64_t carry,
                                                       std::uint64_t& sum) {
#if defined(__x86_64__)
    unsigned long long s;
    const bool out = _addcarry_u64(static_cast<unsigned char>(carry), a, b, &s);
    sum = s;
    return out;
#else
    const bool first = __builtin_add_overflow(a, b, &sum);
    return __builtin_add_overflow(sum, carry, &sum) || first;
#endif
}

// One loop for every scan (a macro, so that each scan's loads stay inside
// the function compiled for its instructions). Whole blocks first, a tag
// begun in one block and closed in the next carried across: the carry out
// of the addition below (or a "<" as the block's last byte) says a "<"
// still waits for its ">" at the block's end, and carried into the next
// block it lands on that block's first tag byte, which must then be a ">".
// The reading is in text after the last ">" of the blocks passed so, or at
// the end of one that ends outside every tag (`ends`: those places in the
// last block that has one, bit 63 for its end). Where a block stops that,
// as far as it lets from there, then whole blocks again.
#define KAVORM_PASS_BLOCKS(load)                                                        \
  size_t at = 0;                                                                        \
  for (;;) {                                                                            \
    size_t from = at, endsAt = at;                                                      \
    std::uint64_t open = 0, ends = 0;                                                   \
    while (n - from >= kBlock) {                                                        \
      const Block b = load(bytes + from);                                               \
      if (b.stop)                                                                       \
        break;                                                                          \
      std::uint64_t next;                                                               \
      const bool carried = addCarrying(~(b.less | b.greater), b.less << 1, open, next); \
      if (next & b.less)                                                                \
        break;                                                                          \
      open = (b.less >> 63) | carried;                                                  \
      const std::uint64_t blockEnds = b.greater | (open ^ 1) << 63;                     \
      if (blockEnds)                                                                    \
        ends = blockEnds, endsAt = from;                                                \
      from += kBlock;                                                                   \
    }                                                                                   \
    if (ends)                                                                           \
      at = endsAt + kBlock - static_cast<size_t>(__builtin_clzll(ends));                \
    if (n - at < kBlock)                                                                \
      break;                                                                            \
    const size_t pass = passable(load(bytes + at));                                     \
    if (pass == 0)                                                                      \
      break;                                                                            \
    at += pass;                                                                         \
  }                                                                                     \
  return at

template <bool kBracket>
size_t passBytes(const unsigned char* bytes, size_t n) {
    KAVORM_PASS_BLOCKS(bytesBlock<kBracket>);
}

#ifdef KAVORM_X86
inline std::uint64_t bits16(int mask, int shift) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(mask) & 0xFFFFu) << shift;
}

template <bool kBracket>
__attribute__((target("sse2"), always_inline)) inline Block sse2Block(const unsigned char* p) {
    const __m128i below = _mm_set1_epi8(0x27), mark = _mm_set1_epi8('?'), bracket = _mm_set1_epi8(']');
    const __m128i less = _mm_set1_epi8('<'), greater = _mm_set1_epi8('>');
    __m128i v[4], stop[4];
    Block b{0, 0, 0};
#  pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        v[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        // Signed: bytes from 0x80 are below 0x27 too.
        stop[i] = _mm_or_si128(_mm_cmplt_epi8(v[i], below), _mm_cmpeq_epi8(v[i], mark));
        if (kBracket)
            stop[i] = _mm_or_si128(stop[i], _mm_cmpeq_epi8(v[i], bracket));
        b.less |= bits16(_mm_movemask_epi8(_mm_cmpeq_epi8(v[i], less)), 16 * i);
        b.greater |= bits16(_mm_movemask_epi8(_mm_cmpeq_epi8(v[i], greater)), 16 * i);
    }
    // Mostly no byte stops the pass: one test for the block.
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(stop[0], stop[1]), _mm_or_si128(stop[2], stop[3]))))
#  pragma GCC unroll 4
        for (int i = 0; i < 4; ++i)
            b.stop |= bits16(_mm_movemask_epi8(stop[i]), 16 * i);
    return b;
}

template <bool kBracket>
__attribute__((target("sse2"))) size_t passSse2(const unsigned char* bytes, size_t n) {
    KAVORM_PASS_BLOCKS(sse2Block<kBracket>);
}

inline std::uint64_t bits32(int low, int high) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(low)) |
           static_cast<std::uint64_t>(static_cast<unsigned>(high)) << 32;
}

template <bool kBracket>
__attribute__((target("avx2"), always_inline)) inline Block avx2Block(const unsigned char* p) {
    const __m256i mark = _mm256_set1_epi8('?'), bracket = _mm256_set1_epi8(']');
    // Hidden from the compiler, which would compare the bytes with 0x26
    // through a minimum (two instructions) rather than with one comparison.
    __m256i below = _mm256_set1_epi8(0x27);
    __asm__("" : "+x"(below));
    const __m256i less = _mm256_set1_epi8('<'), greater = _mm256_set1_epi8('>');
    const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    __m256i s0 = _mm256_or_si256(_mm256_cmpgt_epi8(below, v0), _mm256_cmpeq_epi8(v0, mark));
    __m256i s1 = _mm256_or_si256(_mm256_cmpgt_epi8(below, v1), _mm256_cmpeq_epi8(v1, mark));
    if (kBracket) {
        s0 = _mm256_or_si256(s0, _mm256_cmpeq_epi8(v0, bracket));
        s1 = _mm256_or_si256(s1, _mm256_cmpeq_epi8(v1, bracket));
    }
    // Mostly no byte stops the pass: one test for the block.
    const std::uint64_t stop = _mm256_testz_si256(_mm256_or_si256(s0, s1), _mm256_or_si256(s0, s1))
                                   ? 0
                                   : bits32(_mm256_movemask_epi8(s0), _mm256_movemask_epi8(s1));
    return {
        stop,
        bits32(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v0, less)), _mm256_movemask_epi8(_mm256_cmpeq_epi8(v1, less))),
        bits32(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v0, greater)),
               _mm256_movemask_epi8(_mm256_cmpeq_epi8(v1, greater)))};
}

template <bool kBracket>
__attribute__((target("avx2"))) size_t passAvx2(const unsigned char* bytes, size_t n) {
    KAVORM_PASS_BLOCKS(avx2Block<kBracket>);
}
#endif

#undef KAVORM_PASS_BLOCKS

bool available(Scan scan) {
#ifdef KAVORM_X86
    switch (scan) {
    case Scan::ByteLoop:
    case Scan::Bytes: return true;
    case Scan::Sse2: return __builtin_cpu_supports("sse2");
    case Scan::Avx2: return __builtin_cpu_supports("avx2");
    }
    return false;
#else
    return scan == Scan::ByteLoop || scan == Scan::Bytes;
#endif
}

Scan best() { return available(Scan::Avx2) ? Scan::Avx2 : available(Scan::Sse2) ? Scan::Sse2 : Scan::Bytes; }

std::atomic<Scan>& chosen() {
    static std::atomic<Scan> scan{best()};
    return scan;
}

}  // namespace

size_t quietPrefix(const unsigned char* bytes, size_t n, bool bracketStops) {
    if (n < kBlock)
        return 0;
    switch (chosen().load(std::memory_order_relaxed)) {
#ifdef KAVORM_X86
    case Scan::Avx2: return bracketStops ? passAvx2<true>(bytes, n) : passAvx2<false>(bytes, n);
    case Scan::Sse2: return bracketStops ? passSse2<true>(bytes, n) : passSse2<false>(bytes, n);
#endif
    case Scan::ByteLoop: return 0;
    default: return bracketStops ? passBytes<true>(bytes, n) : passBytes<false>(bytes, n);
    }
}

Scan scanInUse() { return chosen().load(std::memory_order_relaxed); }

bool useScan(Scan scan) {
    if (!available(scan))
        return false;
    chosen().store(scan, std::memory_order_relaxed);
    return true;
}

}  // namespace kavorm::markup
