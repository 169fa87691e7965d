// The shape of a SOAP-encoded array as its attributes declare it: the
// declared dimensions and their number of items, the offset of the first item
// held and the position of each positioned item, read from the attribute
// texts by our own parser. Every number is the module's: each index is
// checked against its dimension and every sum and product is checked, so no
// text wraps into a small or negative value, and both targets (long of 32
// or 64 bits) read every text alike.
#pragma once

#include "service/limits.h"
#include "soapH.h"

#include <cstdint>

namespace kavorm::arrays {

// Indices of one bracketed list (an offset or a position), as many as the
// runtime keeps of a position. An index beyond every dimension that could be
// declared is kept as kBeyond.
struct Indices {
    static constexpr std::int64_t kBeyond = limits::kMaxBracketNumber + 1;
    std::int64_t value[limits::kMaxPositionIndices] = {};
    int count = 0;
};

struct Shape {
    // The offset lies outside the declared array, or beyond what __offset
    // holds: the array index error (SOAP_IOB).
    bool outside = false;
    // The declared size is usable: at most limits::kMaxDeclaredItems items.
    bool known = false;
    std::int64_t size = 0;    // items held when known: the declared items minus the offset
    std::int64_t offset = 0;  // position of the first item held, row-major; fits an int
    Indices dims;             // the declared dimensions, when the size text is well formed
};

// The shape declared by a size text (SOAP 1.1: the bracketed part of
// SOAP-ENC:arrayType; SOAP 1.2: SOAP-ENC:arraySize, with or without
// brackets) and an offset text (SOAP-ENC:offset), either of them empty.
Shape shapeOf(const char* sizeText, const char* offsetText, int version);

// The shape of the array whose start the context has just read.
Shape readShape(const struct soap* soap);

enum class Position { None, At, Outside };

// Indices of a SOAP-ENC:position text, split as the runtime splits them (the
// first character skipped, numbers up to "," or "]", at most
// limits::kMaxPositionIndices of them), each number read with a range check;
// false for an empty text (no position).
bool parsePosition(const char* text, Indices& indices);

// Where `indices` put an item within `shape` (known size): its index from
// the first item held, or Outside.
Position placeIn(const Shape& shape, const Indices& indices, std::int64_t& index);

// The SOAP-ENC:position of the element the context has just peeked, as its
// indices: false when it has none.
bool peekedPosition(struct soap* soap, Indices& indices);

}  // namespace kavorm::arrays
