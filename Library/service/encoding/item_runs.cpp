#include "service/encoding/item_runs.h"

#include "service/encoding/plain_output.h"
#include "service/plugins/start_tags.h"
#include "service/scanners/quiet_blocks.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>

#if defined(__i386__) || defined(__x86_64__)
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
// Items of one to three digits without white space, 16 bytes at a time:
// per place of the end tag's "<" in the 16 bytes from the item's start (7,
// 8 or 9), the bounds each byte must lie within ("<item>", the digits,
// "</item>", then any byte) and where the digits go to be summed (right
// aligned in the first four bytes); every other place has bounds that no
// byte meets.
constexpr int kPlaces = 17;  // 16: no second "<" in the 16 bytes
struct ItemForms {
    alignas(16) unsigned char low[kPlaces][16];
    alignas(16) unsigned char high[kPlaces][16];
    alignas(16) unsigned char digits[kPlaces][16];
    constexpr ItemForms() : low{}, high{}, digits{} {
        for (int at = 0; at < kPlaces; ++at) {
            const int k = at - static_cast<int>(kStartLength);
            for (int i = 0; i < 16; ++i) {
                low[at][i] = 0xFF;
                high[at][i] = 0x00;
                digits[at][i] = 0x80;  // (a shuffle writes zero for it)
            }
            if (k < 1 || k > 3)
                continue;
            for (int i = 0; i < 16; ++i) {
                unsigned char l = 0, h = 0xFF;
                if (i < static_cast<int>(kStartLength))
                    l = h = static_cast<unsigned char>(kItemStartTag[i]);
                else if (i < at)
                    l = '0', h = '9';
                else if (i < at + static_cast<int>(kEndLength))
                    l = h = static_cast<unsigned char>(kItemEndTag[i - at]);
                low[at][i] = l;
                high[at][i] = h;
            }
            for (int d = 0; d < k; ++d)
                digits[at][4 - k + d] = static_cast<unsigned char>(kStartLength + d);
        }
    }
};
constexpr ItemForms kForms{};

// Where the end tag of the item at the start of `v` begins: the place of its
// second "<" (kPlaces - 1 when there is none).
__attribute__((target("sse2"), always_inline)) inline size_t endTagAt(unsigned lessMask) {
    return static_cast<unsigned>(__builtin_ctz((lessMask & (lessMask - 1)) | (1u << 16)));
}

// Whether every byte of `v` lies within the bounds of place `at`.
__attribute__((target("sse2"), always_inline)) inline bool fitsForm(__m128i v, size_t at) {
    const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(kForms.low[at]));
    const __m128i high = _mm_load_si128(reinterpret_cast<const __m128i*>(kForms.high[at]));
    const __m128i outside = _mm_or_si128(_mm_subs_epu8(v, high), _mm_subs_epu8(low, v));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(outside, _mm_setzero_si128())) == 0xFFFF;
}

// One item at a time, its digits summed one by one.
template <typename Item>
__attribute__((target("sse2"))) size_t sse2Items(const unsigned char*& p, const unsigned char* end, Item* out,
                                                 size_t room) {
    constexpr std::uint64_t kMax = std::numeric_limits<Item>::max();
    if (static_cast<size_t>(end - p) < 16)
        return 0;
    const __m128i less = _mm_set1_epi8('<');
    const unsigned char* const last = end - 16;
    const unsigned char* q = p;
    size_t count = 0;
    while (count < room && q <= last) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        const size_t at = endTagAt(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, less))));
        if (!fitsForm(v, at))
            break;
        unsigned value = 0;
        for (size_t i = kStartLength; i < at; ++i)
            value = value * 10 + static_cast<unsigned>(q[i] - '0');
        if (value > kMax)
            break;
        out[count++] = static_cast<Item>(value);
        q += at + kEndLength;
    }
    p = q;
    return count;
}

// Two items at a time, one in each half of a 32-byte vector (the second
// loaded where the first ends), their digits summed by multiply-adds.
__attribute__((target("avx2"), always_inline)) inline __m256i formPair(const unsigned char (*table)[16], size_t a,
                                                                       size_t b) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(table[a]))),
                                   _mm_load_si128(reinterpret_cast<const __m128i*>(table[b])), 1);
}

template <typename Item>
__attribute__((target("avx2"))) size_t avx2Items(const unsigned char*& p, const unsigned char* end, Item* out,
                                                 size_t room) {
    constexpr std::uint64_t kMax = std::numeric_limits<Item>::max();
    if (static_cast<size_t>(end - p) < 32 || room < 2)
        return 0;
    const __m128i less = _mm_set1_epi8('<');
    const __m256i lessBoth = _mm256_set1_epi8('<');
    const __m256i zero = _mm256_set1_epi8('0');
    const __m256i tens = _mm256_set1_epi16(0x010A);          // 10, 1 per byte pair
    const __m256i hundreds = _mm256_set1_epi32(0x00010064);  // 100, 1 per word pair
    // Both items lie within the 32 bytes from the first: it ends by its 16th.
    const unsigned char* const last = end - 32;
    const unsigned char* q = p;
    Item* o = out;
    Item* const oLast = out + room - 2;
    while (o <= oLast && q <= last) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
        const size_t atA = endTagAt(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, less))));
        if (atA - (kStartLength + 1) > 2)
            break;
        const unsigned char* const b = q + atA + kEndLength;
        const __m256i both =
            _mm256_inserti128_si256(_mm256_castsi128_si256(a), _mm_loadu_si128(reinterpret_cast<const __m128i*>(b)), 1);
        const size_t atB =
            endTagAt(static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(both, lessBoth))) >> 16);
        const __m256i outside = _mm256_or_si256(_mm256_subs_epu8(both, formPair(kForms.high, atA, atB)),
                                                _mm256_subs_epu8(formPair(kForms.low, atA, atB), both));
        if (!_mm256_testz_si256(outside, outside))
            break;
        const __m256i digits = _mm256_shuffle_epi8(_mm256_sub_epi8(both, zero), formPair(kForms.digits, atA, atB));
        const __m256i sums = _mm256_madd_epi16(_mm256_maddubs_epi16(digits, tens), hundreds);
        const auto valueA = static_cast<unsigned>(_mm256_cvtsi256_si32(sums));
        const auto valueB = static_cast<unsigned>(_mm256_extract_epi32(sums, 4));
        if ((valueA | valueB) > kMax)
            break;
        o[0] = static_cast<Item>(valueA);
        o[1] = static_cast<Item>(valueB);
        o += 2;
        q = b + atB + kEndLength;
    }
    p = q;
    return static_cast<size_t>(o - out);
}
#endif

// The items the vector scan in use takes from `p` on (0 with the byte
// scans).
template <typename Item>
size_t vectorItems(markup::Scan scan, const unsigned char*& p, const unsigned char* end, Item* out, size_t room) {
    switch (scan) {
#ifdef KAVORM_X86
    case markup::Scan::Avx2: return avx2Items(p, end, out, room);
    case markup::Scan::Sse2: return sse2Items(p, end, out, room);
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
