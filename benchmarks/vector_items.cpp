#include "vector_items.h"

#include <algorithm>
#include <cstdint>

#if defined(__i386__) || defined(__x86_64__)
#  include <immintrin.h>
#  define KAVORM_BENCH_X86 1
#endif

namespace kavorm::bench {

#ifdef KAVORM_BENCH_X86
namespace {

// How it reads: first the starts of items ("<" then "i") in up to
// kBatchBytes, from a mask per 64 bytes; an item's length is then the
// distance to the next start, 14 to 16 bytes for one to three digits. Each
// item is checked in one 16-byte window ending one byte past it (at the next
// start's "<"): "</item>" at bytes 8 to 14, the digits right aligned at byte
// 7, "<item>" before them (its "<" outside the window for three digits: the
// start mask found it). Windows do not depend on one another, so no item
// waits for the one before it.
constexpr std::size_t kBatchBytes = 1024;
constexpr std::size_t kBlock = 64;
// Items are at least 14 bytes long: at most 5 start in a block. Where more
// "<i" stand in one, the rest are not kept, and the item holding them
// cannot have the plain form.
constexpr std::size_t kStartsPerBlock = 5;
constexpr std::size_t kGroup = 8;
// The smallest batch: a group's nine starts need at least 9 * 14 bytes.
constexpr std::size_t kSmallestBatch = 3 * kBlock;
constexpr std::size_t kWindow = 16;
constexpr std::size_t kWindowBefore = 15;  // window bytes before the next start
constexpr std::size_t kShortestItem = 14;
static_assert(kWindowBefore - 1 <= kItemRunHeadroom, "the first window starts within the headroom");

// A window's form for one length: each byte minus base (wrapping) at most
// excess, which is 0 for a tag's byte, 9 for a digit and 255 for a byte of
// the item before. The fourth form is for a length no plain item has: it
// asks byte 15 (the next start's "<") to be 0.
constexpr std::size_t kForms = 4;
struct Form {
    unsigned char base[kWindow];
    unsigned char excess[kWindow];
};
struct PairForm {
    unsigned char base[2 * kWindow];
    unsigned char excess[2 * kWindow];
};

struct Forms {
    Form one[kForms];
    PairForm two[kForms * kForms];  // [first * kForms + second]
    // The form of each distance between starts in a batch.
    unsigned char ofLength[kBatchBytes];
    constexpr Forms() : one{}, two{}, ofLength{} {
        for (std::size_t length = 0; length < kBatchBytes; ++length)
            ofLength[length] = static_cast<unsigned char>(
                length >= kShortestItem && length < kShortestItem + kForms - 1 ? length - kShortestItem : kForms - 1);
        const char tags[] = "<item></item>";
        for (std::size_t f = 0; f < kForms; ++f) {
            Form& form = one[f];
            for (std::size_t i = 0; i < kWindow; ++i) {
                form.base[i] = 0;
                form.excess[i] = 0xFF;
            }
            if (f + 1 == kForms) {
                form.excess[kWindow - 1] = 0;
                continue;
            }
            const std::size_t digits = f + 1;
            const std::size_t length = kShortestItem + f;
            // The item's bytes from window byte kWindowBefore - length on.
            for (std::size_t b = 0; b < length; ++b) {
                if (b + kWindow < length + 1)
                    continue;  // the start's "<", before the window
                const std::size_t at = b + kWindowBefore - length;
                const bool digit = b >= 6 && b < 6 + digits;
                form.base[at] = static_cast<unsigned char>(digit ? '0' : tags[b < 6 ? b : b - digits]);
                form.excess[at] = digit ? 9 : 0;
            }
        }
        for (std::size_t a = 0; a < kForms; ++a) {
            for (std::size_t b = 0; b < kForms; ++b) {
                for (std::size_t i = 0; i < kWindow; ++i) {
                    two[a * kForms + b].base[i] = one[a].base[i];
                    two[a * kForms + b].excess[i] = one[a].excess[i];
                    two[a * kForms + b].base[kWindow + i] = one[b].base[i];
                    two[a * kForms + b].excess[kWindow + i] = one[b].excess[i];
                }
            }
        }
    }
};
constexpr Forms kForm{};

// The form of the item from `start` to `next` (both in one batch).
std::size_t formOf(std::size_t start, std::size_t next) { return kForm.ofLength[next - start]; }

// Keeps the starts of `m` (bits from `block` on) after the `n` kept,
// moving `n` past them; LOWEST(m) finds the lowest bit, or any bit for 0 (a
// start written but not counted). Each of the five writes is made whether
// or not a start is left for it, without a branch on how many there are. A
// macro: the AVX2 path expands it with BMI1's tzcnt, which finds 64 for 0.
#define KAVORM_BENCH_KEEP_STARTS(m, block, starts, n, LOWEST)                  \
    do {                                                                         \
        static_assert(kStartsPerBlock == 5, "five writes per block");           \
        const auto found = static_cast<std::size_t>(__builtin_popcountll(m));   \
        std::size_t* const to = (starts) + (n);                                \
        to[0] = (block) + static_cast<std::size_t>(LOWEST(m));                 \
        m &= m - 1;                                                              \
        to[1] = (block) + static_cast<std::size_t>(LOWEST(m));                 \
        m &= m - 1;                                                              \
        to[2] = (block) + static_cast<std::size_t>(LOWEST(m));                 \
        m &= m - 1;                                                              \
        to[3] = (block) + static_cast<std::size_t>(LOWEST(m));                 \
        m &= m - 1;                                                              \
        to[4] = (block) + static_cast<std::size_t>(LOWEST(m));                 \
        (n) += std::min(found, kStartsPerBlock);                                \
    } while (0)

#define KAVORM_BENCH_CTZ(m) __builtin_ctzll((m) | 1ull << 63)
#ifdef __x86_64__
#  define KAVORM_BENCH_AVX2_TARGET "avx2,popcnt,bmi"
#  define KAVORM_BENCH_AVX2_LOWEST _tzcnt_u64
#else
#  define KAVORM_BENCH_AVX2_TARGET "avx2,popcnt"
#  define KAVORM_BENCH_AVX2_LOWEST KAVORM_BENCH_CTZ
#endif

__attribute__((target("sse2"))) std::uint32_t sse2StartMask(const unsigned char* p) {
    const __m128i less = _mm_set1_epi8('<'), eye = _mm_set1_epi8('i');
    const __m128i l = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), less);
    const __m128i i = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1)), eye);
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_and_si128(l, i)));
}

__attribute__((target("sse2"))) std::size_t sse2Starts(const unsigned char* at, std::size_t span,
                                                       std::size_t* starts) {
    std::size_t n = 0;
    for (std::size_t b = 0; b < span; b += kBlock) {
        std::uint64_t m = sse2StartMask(at + b) | std::uint64_t{sse2StartMask(at + b + 16)} << 16 |
                          std::uint64_t{sse2StartMask(at + b + 32)} << 32 |
                          std::uint64_t{sse2StartMask(at + b + 48)} << 48;
        KAVORM_BENCH_KEEP_STARTS(m, b, starts, n, KAVORM_BENCH_CTZ);
    }
    return n;
}

__attribute__((target("avx2"))) std::uint32_t avx2StartMask(const unsigned char* p) {
    const __m256i less = _mm256_set1_epi8('<'), eye = _mm256_set1_epi8('i');
    const __m256i l = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), less);
    const __m256i i = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1)), eye);
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(l, i)));
}

__attribute__((target(KAVORM_BENCH_AVX2_TARGET))) std::size_t avx2Starts(const unsigned char* at, std::size_t span,
                                                       std::size_t* starts) {
    std::size_t n = 0;
    for (std::size_t b = 0; b < span; b += kBlock) {
        std::uint64_t m = avx2StartMask(at + b) | std::uint64_t{avx2StartMask(at + b + 32)} << 32;
        KAVORM_BENCH_KEEP_STARTS(m, b, starts, n, KAVORM_BENCH_AVX2_LOWEST);
    }
    return n;
}

// Up to `groups` groups of eight items from starts[0] on, one window at a
// time: returns how many groups before the first that is not eight plain
// items at most 255; their values are in `out` (and that group's, wrong).
__attribute__((target("sse2"))) std::size_t sse2Groups(const unsigned char* at, const std::size_t* starts,
                                                       std::size_t groups, unsigned char* out) {
    // Hundreds, tens and ones at window bytes 5, 6 and 7, as 16-bit lanes.
    const __m128i weights = _mm_setr_epi16(0, 0, 0, 0, 0, 100, 10, 1);
    const __m128i zero = _mm_setzero_si128();
    for (std::size_t g = 0; g < groups; ++g, starts += kGroup, out += kGroup) {
        unsigned fits = 0xFFFF, seen = 0;
        for (std::size_t x = 0; x < kGroup; ++x) {
            const Form& form = kForm.one[formOf(starts[x], starts[x + 1])];
            const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + starts[x + 1] - kWindowBefore));
            const __m128i excess = _mm_loadu_si128(reinterpret_cast<const __m128i*>(form.excess));
            const __m128i d = _mm_sub_epi8(w, _mm_loadu_si128(reinterpret_cast<const __m128i*>(form.base)));
            fits &= static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(d, excess), excess)));
            // 32-bit lane 2 holds 100 h, lane 3 10 t + o.
            const __m128i m = _mm_madd_epi16(_mm_unpacklo_epi8(d, zero), weights);
            const __m128i sum = _mm_add_epi32(m, _mm_srli_si128(m, 4));
            const auto v = static_cast<unsigned>(_mm_cvtsi128_si32(_mm_srli_si128(sum, 8)));
            seen |= v;
            out[x] = static_cast<unsigned char>(v);
        }
        if (fits != 0xFFFF || seen > 0xFF)
            return g;
    }
    return groups;
}

// The same with AVX2, two windows (a pair of items) in each step; the
// values of a group's four pairs gathered into one 32-bit lane per half,
// stored in their order at the group's end.
__attribute__((target("avx2"))) std::size_t avx2Groups(const unsigned char* at, const std::size_t* starts,
                                                       std::size_t groups, unsigned char* out) {
    const __m256i weights = _mm256_setr_epi8(0, 0, 0, 0, 0, 100, 10, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                             100, 10, 1, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i ones = _mm256_set1_epi16(1);
    const __m256i high = _mm256_set1_epi32(~0xFF);
    for (std::size_t g = 0; g < groups; ++g, starts += kGroup, out += kGroup) {
        __m256i values = _mm256_setzero_si256(), seen = _mm256_setzero_si256();
        unsigned fits = 0xFFFFFFFFu;
#pragma GCC unroll 4
        for (int pair = 0; pair < 4; ++pair) {
            const std::size_t* s = starts + 2 * pair;
            const PairForm& form = kForm.two[formOf(s[0], s[1]) * kForms + formOf(s[1], s[2])];
            const __m256i w = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + s[1] - kWindowBefore))),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + s[2] - kWindowBefore)), 1);
            const __m256i excess = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(form.excess));
            const __m256i d = _mm256_sub_epi8(w, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(form.base)));
            fits &=
                static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(d, excess), excess)));
            // Each window's value in its 32-bit lane 1 (bytes 4 to 7), 0 elsewhere.
            const __m256i v = _mm256_madd_epi16(_mm256_maddubs_epi16(d, weights), ones);
            seen = _mm256_or_si256(seen, v);
            values = _mm256_or_si256(values, _mm256_slli_epi32(v, 8 * pair));
        }
        // Lane 1 of each half: the first items of the pairs, then the second.
        const __m128i both = _mm_unpacklo_epi8(_mm256_castsi256_si128(values), _mm256_extracti128_si256(values, 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_srli_si128(both, 8));
        if (fits != 0xFFFFFFFFu || !_mm256_testz_si256(seen, high))
            return g;
    }
    return groups;
}

}  // namespace
#endif

std::size_t itemRun(Vector vector, const char*& text, const char* end, unsigned char* out, std::size_t room) {
#ifdef KAVORM_BENCH_X86
    if (vector == Vector::Scalar)
        return 0;
    const auto* at = reinterpret_cast<const unsigned char*>(text);
    const auto* const stop = reinterpret_cast<const unsigned char*>(end);
    std::size_t starts[kBatchBytes / kBlock * kStartsPerBlock + kStartsPerBlock];
    std::size_t done = 0;
    for (;;) {
        // A block reads one byte past itself; a window one past its item.
        const auto left = static_cast<std::size_t>(stop - at);
        if (left < kSmallestBatch + 1 || room - done < kGroup)
            break;
        const std::size_t span = std::min(kBatchBytes, (left - 1) / kBlock * kBlock);
        const std::size_t n = vector == Vector::Avx2 ? avx2Starts(at, span, starts) : sse2Starts(at, span, starts);
        if (n <= kGroup || starts[0] != 0)
            break;
        const std::size_t groups = std::min((n - 1) / kGroup, (room - done) / kGroup);
        const std::size_t g = vector == Vector::Avx2 ? avx2Groups(at, starts, groups, out + done)
                                                     : sse2Groups(at, starts, groups, out + done);
        done += g * kGroup;
        if (g == 0)
            break;
        at += starts[g * kGroup];
        if (g < groups)
            break;
    }
    text = reinterpret_cast<const char*>(at);
    return done;
#else
    (void)vector;
    (void)text;
    (void)end;
    (void)out;
    (void)room;
    return 0;
#endif
}

}  // namespace kavorm::bench
