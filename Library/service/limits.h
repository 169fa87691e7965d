// Every fixed limit of the library and its tools, each with where it comes
// from: what a call takes from its caller and its environment (arguments),
// and what the reply reader reads (reader). The code takes its limits from
// here; where the runtime holds the limit itself, the code that relies on it
// checks with a static_assert that the runtime's setting still matches. The
// limits that a setting replaces at run time (the reply memory, the time
// limits) are the settings' defaults.
//
// Included as "service/limits.h": the folder is not on the include path, so
// that this file cannot hide the C library's <limits.h>.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>

namespace kavorm::limits {

// ---- Arguments ----------------------------------------------------------

// The endpoint text "<pHost>:5555" and its terminating zero are formatted
// into a buffer of this size, as the interface has always done; the runtime
// copies the host part into its own host buffer (SOAP_TAGLEN, larger).
constexpr size_t kEndpointSize = 255;

// The longest pHost: the rest of the endpoint buffer takes ":5555" and the
// zero. A longer host is refused with -1 before any connection.
constexpr size_t kMaxHostLength = kEndpointSize - sizeof(":5555");

// The highest port of a "host:port" text: TCP's ports are 16-bit numbers,
// and the runtime keeps the low 16 bits of a larger one ("70000" would reach
// port 4464), so a port text is 1 to this in decimal digits, or refused.
constexpr unsigned kHighestPort = 65535;

// The longest service URI base taken from KAVORM_SERVICE_URI_BASE: each of
// the call's three service URIs ("<base>VormCommonPrivate.xsd") is held in
// the call's own frame. Far beyond a host and path a module's service
// definition uses; with a longer base the call is refused with -1 before
// any connection.
constexpr size_t kMaxServiceUriBaseLength = 1000;

// Rows of a namespace table that the library copies or follows: the call's
// own table (with a service URI base from the environment) holds at most
// this many, and the start-tag callback follows the URI in use of the first
// this many. The build's table has seven.
constexpr size_t kMaxNamespaceRows = 16;

// The largest value kavorm-get reads, and the largest byte field kavorm-call
// sends: no reply read under the default reply memory (below) holds more.
constexpr size_t kMaxToolValueBytes = size_t{64} << 20;

// ---- Reader -------------------------------------------------------------

// Element names and xsi:type texts keep their first 1023 characters: the
// runtime's name buffers (SOAP_TAGLEN) hold 1024 characters with the
// terminating zero. The text of a base-type value keeps as many, counted
// after its leading white space; the rest is skipped with the element.
constexpr size_t kMaxNameLength = 1023;

// Attribute names keep their first 2047 bytes: the runtime reads each one
// into its short message buffer (SOAP_TMPLEN, 2048 bytes with the zero), and
// the attribute-name count counts a name by the bytes the runtime keeps, so
// names that differ only past their first 1023 bytes are names of their own.
constexpr size_t kMaxAttributeNameLength = 2047;

// An entity or character reference ends at ";" or after this many characters
// following "&", as the runtime's tokenizer reads it; the attribute-name
// count follows it.
constexpr unsigned kMaxReferenceCharacters = 7;

// Hexadecimal digits of a chunk size: the runtime keeps the first 16 and
// skips the rest of the line as if it were an extension, so it would read a
// longer size, leading zeros or not, as another size. Past 16 digits the
// chunk framing check ends the body as malformed framing (29).
constexpr int kMaxChunkSizeDigits = 16;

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
// KAVORM_MAX_REPLY_BYTES sets another limit (plugins/reply_memory.h).
constexpr size_t kDefaultReplyMemory = size_t{64} << 20;

// Distinct attribute names in one reply, namespace declarations included
// ("xmlns:p" is a name like any other): the runtime keeps every attribute
// name of a message in one list, which it walks for each attribute it reads
// and each element it starts, so 100,000 names on one element cost it
// minutes. The module's replies use fewer than 30; past this the read fails
// with SOAP_OCCURS before the runtime sees the name (scanners/attribute_names.h).
constexpr size_t kMaxAttributeNames = 256;

// Multi-reference attributes in one reply ("id", "href", "ref" or "p:ref"):
// each one enters or looks up the runtime's identifier table, whose chains
// grow with their number (its 127 slots are fitted to the handful of ids a
// module's reply carries), so a flood of them costs time quadratic in their
// number: 160,000 take seconds. A module's replies use a few; past this the
// read fails with SOAP_OCCURS like the names above (scanners/attribute_names.h).
constexpr size_t kMaxReferences = 10000;

// References among them ("href", "ref" or "p:ref"): the runtime resolves them
// at the message's end, and a chain of targets that are references in turn
// ("#_0" -> id "_0" href "#_1" -> ...) costs it time that grows faster than
// quadratically in the chain's length: 1,000 links took 0.8 s, 2,000 7 s,
// 4,900 more than three minutes, whatever the time limit. A module's replies
// use a few; past this the read fails with SOAP_OCCURS like the names above.
constexpr size_t kMaxReferrers = 256;

// The tools read no value that a reply under the default memory cannot hold.
static_assert(kMaxToolValueBytes == kDefaultReplyMemory, "the tools' values fit the default reply memory");

}  // namespace kavorm::limits
