/*
 * Counts the tag bytes in a buffer with scalar, SSE2 or AVX2 code, all giving the same number.
 * Each path sets one bit in every byte and compares once, instead of comparing with both
 * characters. The wider paths pass their remainder down: of 100 bytes, AVX2 takes 64, SSE2 the
 * next 32 and the scalar loop the last 4.
 */
#include "tag_count.h"

#include <cstdint>

#if defined(__i386__) || defined(__x86_64__)
#  include <immintrin.h>
#  define KAVORM_BENCH_X86 1
#endif

namespace kavorm::bench {
namespace {

// "<" is 0x3C and ">" 0x3E: with bit 1 set, both are ">" and no other byte is.
constexpr char kFolded = '>';
constexpr char kFoldBit = 2;
static_assert(('<' | kFoldBit) == kFolded && ('>' | kFoldBit) == kFolded, "the two tag bytes fold into one");

std::size_t scalarTags(const unsigned char* p, std::size_t size) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < size; ++i)
        n += (p[i] | kFoldBit) == kFolded;
    return n;
}

#ifdef KAVORM_BENCH_X86
// Per-byte counters in 8 bits: summed into the total at least every 255 steps.
constexpr std::size_t kStepsPerSum = 255;

__attribute__((target("sse2"))) std::size_t sse2Tags(const unsigned char* p, std::size_t size) {
    const __m128i bit = _mm_set1_epi8(kFoldBit), folded = _mm_set1_epi8(kFolded), zero = _mm_setzero_si128();
    std::size_t n = 0, i = 0;
    while (size - i >= 16) {
        __m128i counts = zero;
        // The 8-bit counters grow by at most one a step, so they are emptied after 255 steps, here
        // 4080 bytes; one more could wrap a counter to 0.
        for (std::size_t step = 0; step < kStepsPerSum && size - i >= 16; ++step, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            // A matching byte compares to 0xFF, which is -1, so subtracting the mask adds one to
            // that byte's counter.
            counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(_mm_or_si128(v, bit), folded));
        }
        // Against zero, the sum of absolute differences adds up eight counters in each 64-bit
        // half. A half holds at most 8 * 255 = 2040, so reading its low 32 bits loses nothing.
        const __m128i sums = _mm_sad_epu8(counts, zero);
        n += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
    return n + scalarTags(p + i, size - i);
}

// Two 32-byte steps at a time, each into its own counters.
__attribute__((target("avx2"))) std::size_t avx2Tags(const unsigned char* p, std::size_t size) {
    const __m256i bit = _mm256_set1_epi8(kFoldBit), folded = _mm256_set1_epi8(kFolded), zero = _mm256_setzero_si256();
    std::size_t n = 0, i = 0;
    while (size - i >= 64) {
        __m256i a = zero, b = zero;
        for (std::size_t step = 0; step < kStepsPerSum && size - i >= 64; ++step, i += 64) {
            const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
            const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
            a = _mm256_sub_epi8(a, _mm256_cmpeq_epi8(_mm256_or_si256(v0, bit), folded));
            b = _mm256_sub_epi8(b, _mm256_cmpeq_epi8(_mm256_or_si256(v1, bit), folded));
        }
        // Both counter sets and then both 128-bit halves are added, leaving two 64-bit sums of at
        // most 8160 each.
        const __m256i sums = _mm256_add_epi64(_mm256_sad_epu8(a, zero), _mm256_sad_epu8(b, zero));
        const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
        n += static_cast<std::size_t>(_mm_cvtsi128_si32(half)) +
             static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(half, 8)));
    }
    return n + sse2Tags(p + i, size - i);
}
#endif

}  // namespace

// The choice is not checked against the processor here: callers must pass one that
// runnableVectors() lists, or an unsupported instruction may end the program.
std::size_t countTags(Vector vector, const char* bytes, std::size_t size) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
#ifdef KAVORM_BENCH_X86
    if (vector == Vector::Avx2)
        return avx2Tags(p, size);
    if (vector == Vector::Sse2)
        return sse2Tags(p, size);
#else
    (void)vector;
#endif
    return scalarTags(p, size);
}

}  // namespace kavorm::bench
