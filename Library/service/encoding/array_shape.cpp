#include "service/encoding/array_shape.h"

#include <climits>
#include <cstring>

namespace kavorm::arrays {
namespace {

static_assert(SOAP_MAXDIMS == limits::kMaxPositionIndices, "the runtime keeps the indices of a position");
static_assert(Indices::kBeyond > INT_MAX && Indices::kBeyond > limits::kMaxDeclaredItems,
              "an index kept as kBeyond lies outside every array a record can hold");

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Decimal digits from `p`, the value kept as Indices::kBeyond once it passes
// every dimension; `p` is left after the digits.
std::int64_t readDigits(const char*& p) {
    std::int64_t v = 0;
    for (; isDigit(*p); ++p) {
        if (v < Indices::kBeyond)
            v = v * 10 + (*p - '0');
        if (v > limits::kMaxBracketNumber)
            v = Indices::kBeyond;
    }
    return v;
}

// The numbers "d1,d2,..." (commas or blanks between them) from `p` up to
// `end`. False when a number is missing or negative, another character comes
// before `end`, or there are more numbers than Indices holds.
bool parseList(const char* p, char end, Indices& list) {
    list.count = 0;
    for (;;) {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (!isDigit(*p) || list.count == limits::kMaxPositionIndices)
            return false;
        list.value[list.count++] = readDigits(p);
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == ',') {
            ++p;
            continue;
        }
        if (*p == end)
            return true;
        if (isDigit(*p))
            continue;  // blank-separated
        return false;
    }
}

// "[d1,d2,...]" anywhere in `text`.
bool parseBracketList(const char* text, Indices& list) {
    const char* p = std::strchr(text, '[');
    return p && parseList(p + 1, ']', list);
}

// In SOAP 1.1 the size is the bracketed part of SOAP-ENC:arrayType. SOAP 1.2
// gives it in SOAP-ENC:arraySize as the numbers themselves, without brackets
// (the form our writer gives it), blank-separated as in SOAP 1.2 ("2 3"); "*"
// or any other text leaves the size undetermined. A bracketed SOAP 1.2 size
// reads as in SOAP 1.1.
bool parseSize(const char* text, int version, Indices& dims) {
    if (version == 2 && !std::strchr(text, '['))
        return parseList(text, '\0', dims);
    return parseBracketList(text, dims);
}

// The row-major index of `indices` within `dims`: a single index is already
// row-major; each further index must lie below its dimension. False when an
// index lies outside or the index passes `largest`.
bool rowMajor(const Indices& indices, const Indices& dims, std::int64_t largest, std::int64_t& flat) {
    if (indices.count > 1 && indices.count > dims.count)
        return false;
    flat = indices.value[0];
    if (flat < 0 || flat > largest)
        return false;
    for (int i = 1; i < indices.count; ++i) {
        const std::int64_t v = indices.value[i];
        if (v < 0 || v >= dims.value[i] || __builtin_mul_overflow(flat, dims.value[i], &flat) ||
            __builtin_add_overflow(flat, v, &flat) || flat > largest)
            return false;
    }
    return true;
}

// The number of items that `dims` declare, or -1 when it passes what may be
// allocated at once.
std::int64_t declaredItems(const Indices& dims) {
    for (int i = 0; i < dims.count; ++i) {
        if (dims.value[i] == 0)
            return 0;
    }
    std::int64_t items = 1;
    for (int i = 0; i < dims.count; ++i) {
        if (__builtin_mul_overflow(items, dims.value[i], &items) || items > limits::kMaxDeclaredItems)
            return -1;
    }
    return items;
}

// Whether row-major `flat` lies within `dims` or just past its last item:
// below the first dimension times the others, in arithmetic that saturates.
bool withinOrAtEnd(std::int64_t flat, const Indices& dims) {
    std::int64_t total = 1;
    for (int i = 0; i < dims.count; ++i) {
        if (dims.value[i] == 0)
            return flat == 0;
    }
    for (int i = 0; i < dims.count; ++i) {
        if (__builtin_mul_overflow(total, dims.value[i], &total))
            return true;  // more items than any flat offset can pass
    }
    return flat <= total;
}

}  // namespace

Shape shapeOf(const char* sizeText, const char* offsetText, int version) {
    Shape shape;
    const bool haveDims = *sizeText && parseSize(sizeText, version, shape.dims);
    if (!haveDims)
        shape.dims.count = 0;
    Indices offsets;
    // A malformed offset is ignored, and so is one of several indices without
    // dimensions to fold them with.
    if (*offsetText && parseBracketList(offsetText, offsets) && (offsets.count == 1 || haveDims)) {
        // The first item held: an index within the array, or just past its
        // last item when none is held; __offset holds it.
        if (!rowMajor(offsets, shape.dims, INT_MAX, shape.offset) ||
            (haveDims && !withinOrAtEnd(shape.offset, shape.dims))) {
            shape.outside = true;
            return shape;
        }
    }
    if (!haveDims)
        return shape;
    const std::int64_t items = declaredItems(shape.dims);
    if (items < 0)
        return shape;
    shape.known = true;
    shape.size = items - shape.offset;
    return shape;
}

Shape readShape(const struct soap* soap) { return shapeOf(soap->arraySize, soap->arrayOffset, soap->version); }

bool parsePosition(const char* text, Indices& indices) {
    indices.count = 0;
    if (!*text)
        return false;
    // The runtime skips the first character ("[") and reads each number as
    // strtol does: blanks, a sign, digits, 0 when there are none.
    const char* p = text + 1;
    do {
        const char* q = p;
        while (*q == ' ' || (*q >= '\t' && *q <= '\r'))
            ++q;
        const bool negative = *q == '-';
        if (*q == '-' || *q == '+')
            ++q;
        const std::int64_t v = readDigits(q);
        indices.value[indices.count++] = negative ? -v : v;
        while (*p && *p != ',' && *p != ']')
            ++p;
        if (*p == ',')
            ++p;
    } while (indices.count < limits::kMaxPositionIndices && *p && *p != ']');
    return true;
}

Position placeIn(const Shape& shape, const Indices& indices, std::int64_t& index) {
    std::int64_t flat = 0;
    if (indices.count == 0 || !rowMajor(indices, shape.dims, INT64_MAX, flat))
        return Position::Outside;
    // flat and the offset are both at least 0: no overflow.
    const std::int64_t relative = flat - shape.offset;
    if (relative < 0 || relative >= shape.size)
        return Position::Outside;
    index = relative;
    return Position::At;
}

bool peekedPosition(struct soap* soap, Indices& indices) {
    indices.count = 0;
    if (soap->position <= 0)
        return false;
    // The text the runtime read the position from: the last attribute of
    // the element that it took for SOAP-ENC:position (SOAP 1.1 only, as the
    // runtime reads it; soap->position says one was there).
    const char* text = nullptr;
    for (const struct soap_attribute* tp = soap->attributes; tp; tp = tp->next) {
        if (tp->visible && tp->value && !soap_match_tag(soap, tp->name, "SOAP-ENC:position"))
            text = tp->value;
    }
    // Without its text the position counts as outside (no indices).
    if (text)
        parsePosition(text, indices);
    return true;
}

}  // namespace kavorm::arrays
