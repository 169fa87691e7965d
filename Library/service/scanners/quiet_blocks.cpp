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

// Two blocks: whether a byte of either stops a pass, and the "<" and ">"
// bits of each 32 bytes.
struct Blocks {
    bool stop;
    std::uint32_t less[4], greater[4];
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

// Whether the reading stands in a tag (after a "<" that no ">" closed yet)
// at the end of a block with these "<" and ">" bits, when it stood in one at
// its start as `open` says: the block's last tag byte says so (it is a "<"
// when those bits, as a number, are above the ">" bits), or, with none, the
// start.
__attribute__((always_inline)) inline std::uint64_t openAfter(std::uint64_t less, std::uint64_t greater,
                                                              std::uint64_t open) {
    return static_cast<std::uint64_t>(less > greater) | (open & static_cast<std::uint64_t>((less | greater) == 0));
}

// less - greater - borrow, and the borrow out of it.
__attribute__((always_inline)) inline std::uint32_t subtract(std::uint32_t less, std::uint32_t greater,
                                                             unsigned char& borrow) {
    std::uint32_t d;
#ifdef KAVORM_X86
    borrow = _subborrow_u32(borrow, less, greater, &d);
#else
    const bool first = __builtin_sub_overflow(less, greater, &d);
    const bool second = __builtin_sub_overflow(d, std::uint32_t{borrow}, &d);
    borrow = static_cast<unsigned char>(first | second);
#endif
    return d;
}

// Whether a "<" of two blocks has another "<" for the next tag byte, their
// bytes taken as one number of 128 bits: the block's test below,
// ~tags + (less << 1) + open, is then ~greater + less + open (no "<" bit is
// one of ~tags: ~tags + less is ~greater), that is
// less - greater - (1 - open) modulo 2^128, subtracted 32 bits at a time.
// `borrow` is 1 - open: 0 when the reading stands in a tag at the blocks'
// start, and left so for their end (a borrow out of a word is no carry out
// of the sum's word, which a "<" left open makes).
__attribute__((always_inline)) inline bool tagsBroken(const Blocks& b, unsigned char& borrow) {
    std::uint32_t d[4];
#pragma GCC unroll 4
    for (int i = 0; i < 4; ++i)
        d[i] = subtract(b.less[i], b.greater[i], borrow);
    return ((d[0] & b.less[0]) | (d[1] & b.less[1]) | (d[2] & b.less[2]) | (d[3] & b.less[3])) != 0;
}

// One loop for every scan (a macro, so that each scan's loads stay inside
// the function compiled for its instructions). Whole blocks first, two at a
// time (one test for the bytes that stop them) while neither stops, then one
// at a time, a tag begun in one block and closed in the next carried across
// (the reading stands in a tag at a block's end when its last tag byte is a
// "<", or, with none, when it stood in one at its start): adding the bit
// after each "<" (and the one carried in, for a tag still open at the
// block's start) to the bits of the bytes that are no tag bytes carries up
// to the next tag byte, which must be a ">". The reading is in text after
// the last ">" of the blocks passed so, or at the end of one that ends
// outside every tag: at their end when the last one does, else after the
// last ">" before the last "<" (of the last block with a tag byte), or at
// the start of that block when it has none (the one before ended in text).
// Where a block stops that, as far as it lets from there, then whole blocks
// again.
#define KAVORM_PASS_BLOCKS(load, loadTwo)                                    \
  size_t at = 0;                                                             \
  /* Blocks from `from` are two whole ones while from < twoEnd. */           \
  const size_t twoEnd = n >= 2 * kBlock ? n - 2 * kBlock + 1 : 0;            \
  for (;;) {                                                                 \
    const size_t start = at;                                                 \
    size_t from = at;                                                        \
    unsigned char borrow = 1;                                                \
    while (from < twoEnd) {                                                  \
      const Blocks b = loadTwo(bytes + from);                                \
      unsigned char after = borrow;                                          \
      if (b.stop || tagsBroken(b, after))                                    \
        break;                                                               \
      borrow = after;                                                        \
      from += 2 * kBlock;                                                    \
    }                                                                        \
    std::uint64_t open = borrow ^ 1u;                                        \
    while (n - from >= kBlock) {                                             \
      const Block b = load(bytes + from);                                    \
      if (b.stop)                                                            \
        break;                                                               \
      const std::uint64_t tags = b.less | b.greater;                         \
      if ((~tags + (b.less << 1) + open) & b.less)                           \
        break;                                                               \
      open = openAfter(b.less, b.greater, open);                             \
      from += kBlock;                                                        \
    }                                                                        \
    if (!open) {                                                             \
      at = from;                                                             \
    } else {                                                                 \
      for (size_t k = from; k != start;) {                                   \
        k -= kBlock;                                                         \
        const Block b = load(bytes + k);                                     \
        if (b.greater) {                                                     \
          at = k + kBlock - static_cast<size_t>(__builtin_clzll(b.greater)); \
          break;                                                             \
        }                                                                    \
        if (b.less) {                                                        \
          at = k;                                                            \
          break;                                                             \
        }                                                                    \
      }                                                                      \
    }                                                                        \
    if (n - at < kBlock)                                                     \
      break;                                                                 \
    const size_t pass = passable(load(bytes + at));                          \
    if (pass == 0)                                                           \
      break;                                                                 \
    at += pass;                                                              \
  }                                                                          \
  return at

template <bool kBracket>
Blocks bytesBlocks(const unsigned char* p) {
    const Block b0 = bytesBlock<kBracket>(p), b1 = bytesBlock<kBracket>(p + kBlock);
    const auto low = [](std::uint64_t bits) { return static_cast<std::uint32_t>(bits); };
    const auto high = [](std::uint64_t bits) { return static_cast<std::uint32_t>(bits >> 32); };
    return {(b0.stop | b1.stop) != 0,
            {low(b0.less), high(b0.less), low(b1.less), high(b1.less)},
            {low(b0.greater), high(b0.greater), low(b1.greater), high(b1.greater)}};
}

template <bool kBracket>
size_t passBytes(const unsigned char* bytes, size_t n) {
    KAVORM_PASS_BLOCKS(bytesBlock<kBracket>, bytesBlocks<kBracket>);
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

// Two blocks: one test for the bytes that stop a pass in either.
template <bool kBracket>
__attribute__((target("sse2"), always_inline)) inline Blocks sse2Blocks(const unsigned char* p) {
    const __m128i below = _mm_set1_epi8(0x27), mark = _mm_set1_epi8('?'), bracket = _mm_set1_epi8(']');
    const __m128i less = _mm_set1_epi8('<'), greater = _mm_set1_epi8('>');
    Blocks b{false, {0, 0, 0, 0}, {0, 0, 0, 0}};
    __m128i stop = _mm_setzero_si128();
#  pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        // Signed: bytes from 0x80 are below 0x27 too.
        stop = _mm_or_si128(stop, _mm_or_si128(_mm_cmplt_epi8(v, below), _mm_cmpeq_epi8(v, mark)));
        if (kBracket)
            stop = _mm_or_si128(stop, _mm_cmpeq_epi8(v, bracket));
        b.less[i / 2] |= static_cast<std::uint32_t>(bits16(_mm_movemask_epi8(_mm_cmpeq_epi8(v, less)), 16 * (i % 2)));
        b.greater[i / 2] |=
            static_cast<std::uint32_t>(bits16(_mm_movemask_epi8(_mm_cmpeq_epi8(v, greater)), 16 * (i % 2)));
    }
    b.stop = _mm_movemask_epi8(stop) != 0;
    return b;
}

template <bool kBracket>
__attribute__((target("sse2"))) size_t passSse2(const unsigned char* bytes, size_t n) {
    KAVORM_PASS_BLOCKS(sse2Block<kBracket>, sse2Blocks<kBracket>);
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

// Two blocks: one test for the bytes that stop a pass in either.
template <bool kBracket>
__attribute__((target("avx2"), always_inline)) inline Blocks avx2Blocks(const unsigned char* p) {
    const __m256i mark = _mm256_set1_epi8('?'), bracket = _mm256_set1_epi8(']');
    // Hidden from the compiler, as in avx2Block.
    __m256i below = _mm256_set1_epi8(0x27);
    __asm__("" : "+x"(below));
    const __m256i less = _mm256_set1_epi8('<'), greater = _mm256_set1_epi8('>');
    Blocks b;
    __m256i v[4], marks[4];
#  pragma GCC unroll 4
    for (int i = 0; i < 4; ++i) {
        v[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * i));
        marks[i] = _mm256_cmpeq_epi8(v[i], mark);
        if (kBracket)
            marks[i] = _mm256_or_si256(marks[i], _mm256_cmpeq_epi8(v[i], bracket));
        b.less[i] = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v[i], less)));
        b.greater[i] = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v[i], greater)));
    }
    // Signed: bytes from 0x80 are below 0x27 too, and the least byte of the
    // four is below it when any is.
    const __m256i least = _mm256_min_epi8(_mm256_min_epi8(v[0], v[1]), _mm256_min_epi8(v[2], v[3]));
    const __m256i stop =
        _mm256_or_si256(_mm256_cmpgt_epi8(below, least),
                        _mm256_or_si256(_mm256_or_si256(marks[0], marks[1]), _mm256_or_si256(marks[2], marks[3])));
    b.stop = !_mm256_testz_si256(stop, stop);
    return b;
}

template <bool kBracket>
__attribute__((target("avx2"))) size_t passAvx2(const unsigned char* bytes, size_t n) {
    KAVORM_PASS_BLOCKS(avx2Block<kBracket>, avx2Blocks<kBracket>);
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
