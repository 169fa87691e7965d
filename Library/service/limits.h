// Every fixed limit of the reply reader, each with where it comes from. The
// readers take their limits from here; where the runtime holds the limit
// itself, the reader that relies on it checks that the runtime's setting
// still matches.
//
// Included as "service/limits.h": the folder is not on the include path, so
// that this file cannot hide the C library's <limits.h>.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

namespace kavorm::limits {

// Element names, attribute names and xsi:type texts keep their first 1023
// characters: the runtime's name buffers (SOAP_TAGLEN) hold 1024 characters
// with the terminating zero. The text of a base-type value keeps as many,
// counted after its leading white space; the rest is skipped with the element.
constexpr size_t kMaxNameLength = 1023;

// Indices of one "SOAP-ENC:position" ("[i,j,...]"): the runtime keeps at most
// 16 (SOAP_MAXDIMS) in soap->positions.
constexpr int kMaxPositionIndices = 16;

// Largest declared array size allocated at once; larger or undetermined sizes
// are read item by item. The runtime's own arrays stop at 100000
// (SOAP_MAXARRAYSIZE); the module's declared sizes go up to this.
constexpr std::int64_t kMaxDeclaredItems = 1000000;

// A number in a bracketed size or offset text above this makes the text
// malformed: the row-major product of the dimensions cannot overflow 64 bits
// before it is compared with kMaxDeclaredItems.
constexpr std::int64_t kMaxBracketNumber = std::int64_t{1} << 40;

// Digits of an integer text stop being accumulated once the magnitude passes
// this: beyond every 32-bit value, so the text fails with SOAP_TYPE, and far
// from the accumulator's own range.
constexpr std::uint64_t kMaxIntegerMagnitude = std::uint64_t{1} << 33;

// Element nesting: a context reads elements at most this deep (its maxlevel,
// the runtime's SOAP_MAXLEVEL unless the caller set another); deeper ones
// fail with SOAP_LEVEL.
constexpr unsigned kMaxNesting = 10000;

// Elements with an id that the skipping rule reads through the element
// dispatch (so that references to them resolve), nested inside each other:
// each level is a call of the record reader inside the last, so past this
// depth the read fails with SOAP_LEVEL. A module's targets stand side by
// side after the reply; none nests one inside unknown content of another.
constexpr unsigned kMaxNestedSkippedTargets = 32;

// Fields of one record: the record reader marks the fields read in a 64-bit set.
constexpr size_t kMaxRecordFields = 64;

// Items of an array read item by item, and bytes of a base64Binary value:
// the in-memory forms count them in an int (__size).
constexpr size_t kMaxItems = INT_MAX;

// Everything one read holds for its reply and every byte it receives, unless
// KAVORM_MAX_REPLY_BYTES sets another limit (runtime/reply_memory.h).
constexpr size_t kDefaultReplyMemory = size_t{64} << 20;

// Distinct attribute names in one reply, namespace declarations included
// ("xmlns:p" is a name like any other): the runtime keeps every attribute
// name of a message in one list, which it walks for each attribute it reads
// and each element it starts, so 100,000 names on one element cost it
// minutes. The module's replies use fewer than 30; past this the read fails
// with SOAP_OCCURS before the runtime sees the name (runtime/attribute_names.h).
constexpr size_t kMaxAttributeNames = 256;

// Multi-reference attributes in one reply ("id", "href", "ref" or "p:ref"):
// each one enters or looks up the runtime's identifier table, whose chains
// grow with their number (its 127 slots are fitted to the handful of ids a
// module's reply carries), so a flood of them costs time quadratic in their
// number: 160,000 take seconds. A module's replies use a few; past this the
// read fails with SOAP_OCCURS like the names above (runtime/attribute_names.h).
constexpr size_t kMaxReferences = 10000;

}  // namespace kavorm::limits
