#include "service/encoding/item_runs.h"

#include "service/encoding/plain_output.h"
#include "service/plugins/start_tags.h"
#include "service/scanners/quiet_blocks.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__i386__) || defined(__x86_64__)
#  include <cpuid.h>
#  include <immintrin.h>
#  define KAVORM_X86 1
#endif

namespace kavorm::items {
namespace {

std::atomic<bool> runsEnabled{true};
// Not thread-local: in a library loaded late (dlopen, LoadLibrary) that is
// storage allocated on a thread's first use, and the process is aborted when
// that allocation fails.
std::atomic<size_t> itemsRead{0};

constexpr char kItemStartTag[] = "<item>";
constexpr char kItemEndTag[] = "</item>";
constexpr size_t kStartLength = sizeof kItemStartTag - 1;
constexpr size_t kEndLength = sizeof kItemEndTag - 1;
// More digits than any value of the widest item type needs are left to the
// general reader (which also takes leading zeros beyond this).
constexpr int kMaxDigits = 10;

// White space as the general reader skips it around an item's text.
bool isBlank(unsigned char c) { return c >= 1 && c <= 32; }

// Nothing pending in the input state, no mode under which the general
// reader does more than a plain item asks for, and room for one more level.
bool inputOpen(const struct soap* soap) {
    if (!runsEnabled.load(std::memory_order_relaxed) || soap->peeked || soap->ahead || soap->cdata)
        return false;
    if (soap->mode & (SOAP_XML_STRICT | SOAP_XML_DOM | SOAP_ENC_DIME | SOAP_ENC_MIME | SOAP_ENC_MTOM))
        return false;
#ifndef WITH_LEANER
    // The start-tag rules (start_tags.h) have nothing to mend in a plain item.
    if ((soap->feltbegin && !starts::isOwnCallback(soap->feltbegin)) || soap->feltendin)
        return false;
#endif
    return soap->level < soap->maxlevel && soap->bufidx < soap->buflen;
}

// The context as the general reader leaves it after the end tag of a plain
// item: every per-element attribute cleared by the item's start, the
// namespace bindings of earlier siblings dropped, the end tag's name kept.
void settleAfterItems(struct soap* soap) {
    soap_pop_namespace(soap);
    for (struct soap_attribute* tp = soap->attributes; tp; tp = tp->next)
        tp->visible = 0;
    soap->id[0] = '\0';
    soap->href[0] = '\0';
    soap->type[0] = '\0';
    soap->arrayType[0] = '\0';
    soap->arraySize[0] = '\0';
    soap->arrayOffset[0] = '\0';
    soap->other = 0;
    soap->root = -1;
    soap->position = 0;
    soap->null = 0;
    soap->mustUnderstand = 0;
    soap->body = 1;
    std::memcpy(soap->tag, "item", sizeof "item");
    soap->error = SOAP_OK;
}

// Decimal digits of `v` at the end of `end`; returns where they start.
char* digitsBefore(char* end, std::uint32_t v) {
    do {
        *--end = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    return end;
}

// The bytes of `text` (at most 8) as one little-endian word, and the mask of
// as many bytes: whole tags compared in one step with the bytes loaded from
// the buffer, which little-endian targets hold in this order.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#  error "the tag words assume a little-endian target"
#endif
constexpr std::uint64_t word(const char* text, size_t n) {
    std::uint64_t w = 0;
    for (size_t i = n; i-- > 0;)
        w = w << 8 | static_cast<unsigned char>(text[i]);
    return w;
}
constexpr std::uint64_t kStartWord = word(kItemStartTag, kStartLength);
constexpr std::uint64_t kStartMask = (std::uint64_t{1} << (8 * kStartLength)) - 1;
constexpr std::uint64_t kEndWord = word(kItemEndTag, kEndLength);
constexpr std::uint64_t kEndMask = (std::uint64_t{1} << (8 * kEndLength)) - 1;
constexpr std::uint64_t kEndThenNext = kEndWord | std::uint64_t{'<'} << (8 * kEndLength);
// An item without white space, the longest digits included.
constexpr size_t kLongestItem = kStartLength + kMaxDigits + kEndLength;
// The bytes the tight loop may load for one item: its start tag, its digits,
// and a word where the end tag begins (the end tag and the next "<").
constexpr size_t kTightItemBytes = kStartLength + kMaxDigits + sizeof(std::uint64_t);
static_assert(kTightItemBytes >= kLongestItem && kTightItemBytes >= sizeof(std::uint64_t),
              "the word loads of an item stay within its bytes");

std::uint64_t load(const unsigned char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// One item at `p` in any of the plain forms (white space around the tags and
// the digits), within `end`: its end, or null.
const unsigned char* looseItem(const unsigned char* p, const unsigned char* end, std::uint64_t& value) {
    const unsigned char* q = p;
    while (q < end && isBlank(*q))
        ++q;
    if (static_cast<size_t>(end - q) < kStartLength || std::memcmp(q, kItemStartTag, kStartLength) != 0)
        return nullptr;
    q += kStartLength;
    while (q < end && isBlank(*q))
        ++q;
    const unsigned char* const digits = q;
    std::uint64_t v = 0;
    while (q < end && static_cast<unsigned>(*q - '0') < 10 && q - digits < kMaxDigits)
        v = v * 10 + static_cast<unsigned>(*q++ - '0');
    if (q == digits)
        return nullptr;
    while (q < end && isBlank(*q))
        ++q;
    if (static_cast<size_t>(end - q) < kEndLength || std::memcmp(q, kItemEndTag, kEndLength) != 0)
        return nullptr;
    value = v;
    return q + kEndLength;
}

#ifdef KAVORM_X86
// Items with AVX2, two in each 32 bytes: the first of a pair has its end
// tag's "<" at byte 7, 8 or 9 from the pair's start, the second at byte 21
// to 25 (one to three digits each, 28 to 32 bytes in all). The "<" marks at
// those places, gathered into eight bits (pairKey), pick the form the 32
// bytes must have: each byte, x-ored with `text`, at most `slack` (the tags
// exactly, a digit at each digit's place, any byte after the second item),
// and where the digits go to be summed (the first item's lie in the first 16
// bytes, the second's in the next 16: within the lanes a shuffle moves bytes
// in). A key that no pair of items gives picks a form that the bytes which
// gave it cannot have: a "<" where the key says there is none, or a digit
// where it says there is a "<". AVX2 takes the marks as the "<" bits at those
// places alone. SSE2 compares the bytes with kPairs.marks: "<" at those
// places, kNoMark at the others, whose bits the gathering adds in below byte
// 26 (and drops from there on); a key with any of them may pick any form,
// but none that the bytes then have: every pair has a tag byte or a digit at
// bytes 0 to 20, and the forms no bytes have take no kNoMark there.
constexpr int kPairsAtOnce = 4;  // at most, in one step: eight items
struct PairForm {
    alignas(32) unsigned char text[32];
    alignas(32) unsigned char slack[32];
    // The digits right aligned in dword `d` of each lane, for the pair that
    // is `d`th in its step.
    alignas(32) unsigned char toDword[kPairsAtOnce][32];
    // For SSE2: where each item's digits begin, what each of three bytes
    // from there weighs (100, 10, 1 right aligned, 0 past the digits), and
    // what those weights make of "0" digits.
    std::uint32_t digitsAt[2];
    std::uint32_t weight[2][3];
    std::uint32_t zeros[2];
};

constexpr std::uint32_t kPairMarks = 0x03E00380u;       // bits 7 to 9 and 21 to 25
constexpr std::uint32_t kSecondEndMarks = 0x03E00000u;  // bits 21 to 25
constexpr std::uint32_t kPairGather = 0x20040u;         // those to bits 24 to 26 and 27 to 31
constexpr unsigned char kNoMark = 0xFF;                 // no tag byte, no digit

constexpr unsigned pairKey(std::uint32_t marks) { return (marks * kPairGather) >> 24; }
static_assert(pairKey(~kPairMarks & 0xFC000000u) == 0 && pairKey(0x00200080u) == 0x09,
              "the bits from byte 26 on add nothing to a key; the others are gathered");

constexpr int lowestBit(unsigned v) {
    int i = 0;
    while (!(v >> i & 1))
        ++i;
    return i;
}

// The forms: 0 to 8 the pairs of digit counts ((first - 1) * 3 + second -
// 1), then those that no bytes have: 9 a "<" at byte 7, 10 and 11 a digit at
// byte 7 or 8, 12 a "<" at byte 21, 13 to 17 a digit at byte 21 to 25.
constexpr int kPairForms = 18;

constexpr int pairFormOf(unsigned key) {
    const unsigned first = key & 7, second = key >> 3;
    if (first == 0)
        return 9;
    if (first & (first - 1))
        return 10 + lowestBit(first);
    if (second == 0)
        return 12;
    const int k0 = lowestBit(first) + 1;
    const int k1 = lowestBit(second) + 2 - k0;
    if ((second & (second - 1)) || k1 < 1 || k1 > 3)
        return 13 + lowestBit(second);
    return (k0 - 1) * 3 + (k1 - 1);
}

struct PairForms {
    PairForm form[kPairForms];
    const PairForm* at[256];  // &form[pairFormOf(key)] for each key
    alignas(32) unsigned char marks[32];
    constexpr PairForms() : form{}, at{}, marks{} {
        for (int i = 0; i < 32; ++i)
            marks[i] = kPairMarks >> i & 1 ? '<' : kNoMark;
        for (int f = 0; f < kPairForms; ++f) {
            PairForm& p = form[f];
            for (int i = 0; i < 32; ++i) {
                p.text[i] = 0;
                p.slack[i] = 0xFF;
                for (int d = 0; d < kPairsAtOnce; ++d)
                    p.toDword[d][i] = 0x80;  // (a shuffle writes zero for it)
            }
            for (int item = 0; item < 2; ++item) {
                p.digitsAt[item] = 0;
                p.zeros[item] = 0;
                for (int d = 0; d < 3; ++d)
                    p.weight[item][d] = 0;
            }
            if (f >= 9) {
                for (int i = 0; i <= 20; ++i) {
                    // Any byte but kNoMark.
                    p.text[i] = static_cast<unsigned char>(kNoMark ^ 0xFF);
                    p.slack[i] = 0xFE;
                }
                const bool less = f == 9 || f == 12;
                const int place = f == 9 ? 7 : f < 12 ? 7 + (f - 10) : f == 12 ? 21 : 21 + (f - 13);
                p.text[place] = less ? '<' : '0';
                p.slack[place] = less ? 0 : 9;
                continue;
            }
            const int counts[2] = {f / 3 + 1, f % 3 + 1};
            int b = 0;
            for (int item = 0; item < 2; ++item) {
                const int k = counts[item];
                const int lane = 16 * item;
                for (size_t i = 0; i < kStartLength; ++i, ++b) {
                    p.text[b] = static_cast<unsigned char>(kItemStartTag[i]);
                    p.slack[b] = 0;
                }
                p.digitsAt[item] = static_cast<std::uint32_t>(b);
                for (int d = 0; d < k; ++d) {
                    const std::uint32_t w = d == k - 1 ? 1 : d == k - 2 ? 10 : 100;
                    p.weight[item][d] = w;
                    p.zeros[item] += w * '0';
                }
                for (int d = 0; d < k; ++d, ++b) {
                    p.text[b] = '0';
                    p.slack[b] = 9;
                    for (int w = 0; w < kPairsAtOnce; ++w)
                        p.toDword[w][lane + 4 * w + 4 - k + d] = static_cast<unsigned char>(b - lane);
                }
                for (size_t i = 0; i < kEndLength; ++i, ++b) {
                    p.text[b] = static_cast<unsigned char>(kItemEndTag[i]);
                    p.slack[b] = 0;
                }
            }
        }
        for (unsigned key = 0; key < 256; ++key)
            at[key] = &form[pairFormOf(key)];
    }
};
constexpr PairForms kPairs{};

// With SSE2, a pair at a time: its form found as with AVX2, checked in two
// halves, each item's digits weighed by the form (the bytes checked are
// digits where it weighs them).
template <typename Item>
__attribute__((target("sse2"))) size_t sse2Pairs(const unsigned char*& p, const unsigned char* end, Item* out,
                                                 size_t room) {
    constexpr std::uint64_t kMax = std::numeric_limits<Item>::max();
    if (static_cast<size_t>(end - p) < 32 || room < 2)
        return 0;
    const __m128i markBytes0 = _mm_load_si128(reinterpret_cast<const __m128i*>(kPairs.marks));
    const __m128i markBytes1 = _mm_load_si128(reinterpret_cast<const __m128i*>(kPairs.marks + 16));
    const unsigned char* const last = end - 32;
    const unsigned char* q = p;
    Item* o = out;
    Item* const oLast = out + room - 2;
    while (o <= oLast && q <= last) {
        const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16));
        const auto marks = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v0, markBytes0))) |
                           static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v1, markBytes1))) << 16;
        const PairForm& f = *kPairs.at[pairKey(marks)];
        const auto* const text = reinterpret_cast<const __m128i*>(f.text);
        const auto* const slack = reinterpret_cast<const __m128i*>(f.slack);
        const __m128i broken =
            _mm_or_si128(_mm_subs_epu8(_mm_xor_si128(v0, _mm_load_si128(text)), _mm_load_si128(slack)),
                         _mm_subs_epu8(_mm_xor_si128(v1, _mm_load_si128(text + 1)), _mm_load_si128(slack + 1)));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(broken, _mm_setzero_si128())) != 0xFFFF)
            break;
        const unsigned char* const first = q + f.digitsAt[0];
        const unsigned char* const second = q + f.digitsAt[1];
        const std::uint32_t value0 = std::uint32_t{first[0]} * f.weight[0][0] +
                                     std::uint32_t{first[1]} * f.weight[0][1] +
                                     std::uint32_t{first[2]} * f.weight[0][2] - f.zeros[0];
        const std::uint32_t value1 = std::uint32_t{second[0]} * f.weight[1][0] +
                                     std::uint32_t{second[1]} * f.weight[1][1] +
                                     std::uint32_t{second[2]} * f.weight[1][2] - f.zeros[1];
        if ((value0 | value1) > kMax)
            break;
        o[0] = static_cast<Item>(value0);
        o[1] = static_cast<Item>(value1);
        o += 2;
        // 7 bytes past the second end tag's "<" (the highest of its marks),
        // from the marks rather than the form: the next loads need not wait
        // for the form's.
        q += 7 + (31 ^ __builtin_clz((marks & kSecondEndMarks) | 1));
    }
    p = q;
    return static_cast<size_t>(o - out);
}

// The items of a step, in order, from its sums (dword w of lane 0 the first
// item of pair w, of lane 1 its second; each within the type's range).
template <typename Item, int kPairCount>
__attribute__((target("avx2"), always_inline)) inline void storeItems(Item* o, __m256i sums) {
    if constexpr (sizeof(Item) == 4) {
        const __m256i inOrder = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
        const __m256i values = _mm256_permutevar8x32_epi32(sums, inOrder);
        if constexpr (kPairCount == 4)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(o), values);
        else
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm256_castsi256_si128(values));
    } else if constexpr (sizeof(Item) == 2) {
        const __m256i words = _mm256_packus_epi32(sums, sums);
        const __m128i values = _mm_unpacklo_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
        if constexpr (kPairCount == 4)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), values);
        else
            _mm_storel_epi64(reinterpret_cast<__m128i*>(o), values);
    } else {
        // Each dword's low byte to byte 2w of lane 0 and 2w + 1 of lane 1,
        // the other bytes zero: the lanes ored are the items in order.
        const __m256i toBytes = _mm256_setr_epi8(0, -1, 4, -1, 8, -1, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1,  //
                                                 -1, 0, -1, 4, -1, 8, -1, 12, -1, -1, -1, -1, -1, -1, -1, -1);
        const __m256i bytes = _mm256_shuffle_epi8(sums, toBytes);
        const __m128i values = _mm_or_si128(_mm256_castsi256_si128(bytes), _mm256_extracti128_si256(bytes, 1));
        if constexpr (kPairCount == 4) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(o), values);
        } else {
            const auto four = static_cast<std::uint32_t>(_mm_cvtsi128_si32(values));
            std::memcpy(o, &four, sizeof four);
        }
    }
}

// The marks of pair w (kPairMarks: bytes 7 to 25 from its start) are taken
// from the 32 bytes its step has at kMarksAt[w], moved up by kMarksUp[w]
// bits into a 64-bit word, then down by the pair's shift: its start less
// kMarksAt[w] - kMarksUp[w], modulo 64 (a shift's own count). Pair w starts
// within bytes 28w to 32w when the pairs before it have their forms (each 28
// to 32 bytes long): kMarksAt[w] is at most 7 bytes past the earliest start
// and at least 6 before the latest, so that the marks lie within the bytes
// loaded, and kMarksAt[w] - kMarksUp[w] is at most the earliest start, with
// the latest mark within the 64 bits. With the marks in a 64-bit word whose
// z leading bits are zero, a pair is 70 - z bytes long (6 to 32 whatever
// the marks): each pair's shift is that of the pair before plus
// kShiftAdded[w] less z, and it starts kStartFrom[w] bytes past its shift.
// The last entry of kStartFrom is for the start after the step's pairs.
constexpr size_t kLengthOfNoZeros = 70;
constexpr size_t kMarksAt[kPairsAtOnce] = {0, 28, 60, 90};
constexpr unsigned kMarksUp[kPairsAtOnce] = {0, 0, 26, 18};
constexpr size_t kShiftAdded[kPairsAtOnce] = {42, 0, 32, 0};
constexpr size_t kStartFrom[kPairsAtOnce + 1] = {0, 28, 98, 136, 206};
constexpr bool marksPlaced() {
    for (size_t w = 1; w < kPairsAtOnce; ++w) {
        const size_t from = kMarksAt[w] - kMarksUp[w];  // where a shift of 0 starts the pair
        if (kMarksAt[w] + 6 < 32 * w || kMarksAt[w] > 28 * w + 7 || kMarksUp[w] > 32 || from > 28 * w ||
            32 * w - from + 25 > 63 || (kStartFrom[w] - from) % 64 != 0)
            return false;
    }
    // The load at kMarksAt[w] within the bytes of the shortest step that
    // makes it: w + 1 pairs (the steps of two pairs as those of four).
    for (size_t w = 0; w < kPairsAtOnce; ++w) {
        if (kStartFrom[w + 1] != kStartFrom[w] + kLengthOfNoZeros - kShiftAdded[w] || kMarksAt[w] + 32 > 32 * (w + 1))
            return false;
    }
    return true;
}
static_assert(marksPlaced(), "each pair's marks lie within the step's bytes loaded for them");

// The leading zero bits of the 64-bit `v` (64 for 0).
__attribute__((target("lzcnt"), always_inline)) inline size_t leadingZeros(std::uint64_t v) {
#  ifdef __x86_64__
    return static_cast<size_t>(_lzcnt_u64(v));
#  else
    const auto high = static_cast<std::uint32_t>(v >> 32);
    return high ? _lzcnt_u32(high) : 32 + size_t{_lzcnt_u32(static_cast<std::uint32_t>(v))};
#  endif
}

// Whether the processor has BMI2's shifts by a register and LZCNT.
bool shiftsAndCounts() {
    static const bool has = [] {
        unsigned a = 0, b = 0, c = 0, d = 0;
        return __builtin_cpu_supports("bmi2") && __get_cpuid(0x80000001u, &a, &b, &c, &d) && (c & bit_LZCNT);
    }();
    return has;
}

// `kPairCount` pairs at a time (2 or 4: four or eight items) from `q` while the
// bytes hold 32 bytes per pair from it and `room` that many items; the step
// whose bytes break their forms is left to the caller. The pairs' marks come
// from loads at kMarksAt, whatever the bytes, each pair's start from the one
// before it by a few register operations: no load waits for another's
// bytes. Wherever the marks put a pair it lies within the step's bytes (from
// 6w to 32w); where they put it elsewhere than the pair before it ends, that
// pair or an earlier one fails its form.
template <typename Item, int kPairCount>
__attribute__((target("avx2,bmi2,lzcnt"), always_inline)) inline size_t avx2Steps(const unsigned char*& p,
                                                                                  const unsigned char* end, Item* out,
                                                                                  size_t room) {
    constexpr std::uint64_t kMax = std::numeric_limits<Item>::max();
    constexpr size_t kItems = 2 * kPairCount;
    constexpr size_t kBytes = 32 * kPairCount;
    const __m256i less = _mm256_set1_epi8('<');
    const __m256i tens = _mm256_set1_epi16(0x010A);          // 10, 1 per byte pair
    const __m256i hundreds = _mm256_set1_epi32(0x00010064);  // 100, 1 per word pair
    const __m256i largest = _mm256_set1_epi32(static_cast<int>(kMax < 999 ? kMax : 999));
    const unsigned char* q = p;
    Item* o = out;
    Item* const oEnd = out + room;
    // Steps that the bytes and the room hold whatever their pairs' lengths
    // (each pair lies within the 32 bytes from its first, each ends by
    // that), counted down; then as many as what is left holds, until none.
    for (size_t steps;
         (steps = std::min(static_cast<size_t>(oEnd - o) / kItems, static_cast<size_t>(end - q) / kBytes)) != 0;) {
        do {
            size_t shift = 0;  // (modulo size_t)
            __m256i broken = _mm256_setzero_si256(), digits = _mm256_setzero_si256();
#  pragma GCC unroll 4
            for (int w = 0; w < kPairCount; ++w) {
                const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + (kStartFrom[w] + shift)));
                const __m256i at = w == 0 ? v : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + kMarksAt[w]));
                const std::uint64_t less64 =
                    static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(at, less)));
                const std::uint64_t marks = (less64 << kMarksUp[w]) >> (shift & 63) & kPairMarks;
                const PairForm& f = *kPairs.at[pairKey(static_cast<std::uint32_t>(marks))];
                const __m256i text = _mm256_xor_si256(v, _mm256_load_si256(reinterpret_cast<const __m256i*>(f.text)));
                broken = _mm256_or_si256(
                    broken, _mm256_subs_epu8(text, _mm256_load_si256(reinterpret_cast<const __m256i*>(f.slack))));
                digits = _mm256_or_si256(
                    digits,
                    _mm256_shuffle_epi8(text, _mm256_load_si256(reinterpret_cast<const __m256i*>(f.toDword[w]))));
                shift += kShiftAdded[w] - leadingZeros(marks);
            }
            // Dword w of lane 0 the first item of pair w, of lane 1 its second.
            const __m256i sums = _mm256_madd_epi16(_mm256_maddubs_epi16(digits, tens), hundreds);
            if constexpr (kMax < 999)
                broken = _mm256_or_si256(broken, _mm256_cmpgt_epi32(sums, largest));
            if (!_mm256_testz_si256(broken, broken)) {
                p = q;
                return static_cast<size_t>(o - out);
            }
            storeItems<Item, kPairCount>(o, sums);
            o += kItems;
            q += kStartFrom[kPairCount] + shift;
        } while (--steps);
    }
    p = q;
    return static_cast<size_t>(o - out);
}

// Eight items at a time, then four where the bytes or the room end.
template <typename Item>
__attribute__((target("avx2,bmi2,lzcnt"))) size_t avx2Items(const unsigned char*& p, const unsigned char* end,
                                                            Item* out, size_t room) {
    const size_t n = avx2Steps<Item, 4>(p, end, out, room);
    return n + avx2Steps<Item, 2>(p, end, out + n, room - n);
}
#endif

// The items the vector scan in use takes from `p` on (0 with the byte
// scans).
template <typename Item>
size_t vectorItems(markup::Scan scan, const unsigned char*& p, const unsigned char* end, Item* out, size_t room) {
    switch (scan) {
#ifdef KAVORM_X86
    // (A processor with AVX2 but without BMI2 or LZCNT takes the pairs of
    // SSE2.)
    case markup::Scan::Avx2: return shiftsAndCounts() ? avx2Items(p, end, out, room) : sse2Pairs(p, end, out, room);
    case markup::Scan::Sse2: return sse2Pairs(p, end, out, room);
#endif
    default: return 0;
    }
}

}  // namespace

template <typename Item>
size_t scanPlainRun(const unsigned char*& p, const unsigned char* end, Item* out, size_t room) {
    constexpr std::uint64_t kMax = std::numeric_limits<Item>::max();
    const markup::Scan scan = markup::scanInUse();
    const bool vector = scan == markup::Scan::Sse2 || scan == markup::Scan::Avx2;
    size_t count = 0;
    while (count < room) {
        // Items of up to three digits without white space, by the vector
        // scan the processor has (the attribute-name count's choice).
        if (vector) {
            count += vectorItems(scan, p, end, out + count, room - count);
            if (count == room)
                break;
        }
        // Items without white space, while every byte that a longest one
        // loads lies within [p, end): the start and end tags compared as
        // words, up to three digits taken without a loop.
        const size_t left = static_cast<size_t>(end - p);
        const unsigned char* const lastTight = left >= kTightItemBytes ? end - kTightItemBytes : nullptr;
        Item* o = out + count;
        // After a vector scan one item (of more digits, or at the end of the
        // bytes), then the vector scan again.
        Item* const oEnd = vector ? o + 1 : out + room;
        while (o < oEnd && p <= lastTight) {
            if ((load(p) & kStartMask) != kStartWord)
                break;
            const unsigned char* q = p + kStartLength;
            const unsigned d0 = static_cast<unsigned>(q[0] - '0');
            const unsigned d1 = static_cast<unsigned>(q[1] - '0');
            const unsigned d2 = static_cast<unsigned>(q[2] - '0');
            std::uint64_t value;
            if (d0 > 9)
                break;
            if (d1 > 9) {
                value = d0;
                q += 1;
            } else if (d2 > 9) {
                value = d0 * 10 + d1;
                q += 2;
            } else {
                value = d0 * 100 + d1 * 10 + d2;
                q += 3;
                if (static_cast<unsigned>(*q - '0') < 10) {
                    if constexpr (kMax < 1000)
                        break;  // four digits or more: beyond the type, or leading zeros
                    for (unsigned d; (d = static_cast<unsigned>(*q - '0')) < 10 &&
                                     static_cast<size_t>(q - p) < kStartLength + kMaxDigits;
                         ++q)
                        value = value * 10 + d;
                }
                if (value > kMax)
                    break;
            }
            // Mostly the end tag and the next item's "<": one comparison.
            const std::uint64_t tail = load(q);
            if (tail != kEndThenNext && (tail & kEndMask) != kEndWord)
                break;
            *o++ = static_cast<Item>(value);
            p = q + kEndLength;
        }
        const bool tight = o != out + count;
        count = static_cast<size_t>(o - out);
        if (count == room)
            break;
        if (vector && tight)
            continue;
        // One item in any plain form, or the end of the run.
        std::uint64_t value = 0;
        const unsigned char* next = looseItem(p, end, value);
        if (!next || value > kMax)
            break;
        out[count++] = static_cast<Item>(value);
        p = next;
    }
    return count;
}

template <typename Item>
size_t readPlainRun(struct soap* soap, Item* out, size_t room) {
    if (room == 0 || !inputOpen(soap))
        return 0;
    const auto* const base = reinterpret_cast<const unsigned char*>(soap->buf);
    const unsigned char* p = base + soap->bufidx;
    const size_t count = scanPlainRun(p, base + soap->buflen, out, room);
    if (count) {
        soap->bufidx = static_cast<size_t>(p - base);
        settleAfterItems(soap);
        itemsRead.fetch_add(count, std::memory_order_relaxed);
    }
    return count;
}

bool canWritePlainItems(const struct soap* soap, int itemType) {
    if (!runsEnabled.load(std::memory_order_relaxed))
        return false;
    if (!xml::plainElementOutput(soap))
        return false;
    // No pointer of the item type registered by the mark step: the general
    // writer would look each item up and could find one of them there.
    int used = soap->pidx;
    for (const struct soap_pblk* pb = soap->pblk; pb; pb = pb->next, used = SOAP_PTRBLK) {
        for (int i = 0; i < used; ++i) {
            if (pb->plist[i].type == itemType)
                return false;
        }
    }
    // Past the message's first element.
    return soap->ns == 1;
}

template <typename Item>
int writePlainItems(struct soap* soap, const Item* items, size_t count) {
    // Whole items only: "<item>4294967295</item>" is the longest.
    char chunk[4096];
    size_t used = 0;
    for (size_t i = 0; i < count; ++i) {
        if (used + kLongestItem > sizeof chunk) {
            if (soap_send_raw(soap, chunk, used))
                return soap->error;
            used = 0;
        }
        char digits[10];
        char* const digitsEnd = digits + sizeof digits;
        const char* first = digitsBefore(digitsEnd, items[i]);
        const auto n = static_cast<size_t>(digitsEnd - first);
        std::memcpy(chunk + used, kItemStartTag, kStartLength);
        std::memcpy(chunk + used + kStartLength, first, n);
        std::memcpy(chunk + used + kStartLength + n, kItemEndTag, kEndLength);
        used += kStartLength + n + kEndLength;
    }
    if (used && soap_send_raw(soap, chunk, used))
        return soap->error;
    if (count && soap->nlist) {
        // The bindings that each item's end would have dropped.
        soap->level++;
        soap_pop_namespace(soap);
        soap->level--;
    }
    return SOAP_OK;
}

void enablePlainRuns(bool on) { runsEnabled.store(on, std::memory_order_relaxed); }

size_t plainItemsRead() { return itemsRead.load(std::memory_order_relaxed); }

template size_t scanPlainRun<unsigned char>(const unsigned char*&, const unsigned char*, unsigned char*, size_t);
template size_t scanPlainRun<unsigned short>(const unsigned char*&, const unsigned char*, unsigned short*, size_t);
template size_t scanPlainRun<unsigned int>(const unsigned char*&, const unsigned char*, unsigned int*, size_t);
template size_t readPlainRun<unsigned char>(struct soap*, unsigned char*, size_t);
template size_t readPlainRun<unsigned short>(struct soap*, unsigned short*, size_t);
template size_t readPlainRun<unsigned int>(struct soap*, unsigned int*, size_t);
template int writePlainItems<unsigned char>(struct soap*, const unsigned char*, size_t);
template int writePlainItems<unsigned short>(struct soap*, const unsigned short*, size_t);
template int writePlainItems<unsigned int>(struct soap*, const unsigned int*, size_t);

}  // namespace kavorm::items
