// A module's reply built from arbitrary bytes: each byte decides one thing
// about the reply (a framing, an element, an attribute, a number, a run
// length), so that every input is a reply of the service's shape and a small
// change of the input is a small change of the reply. The fuzz target
// fuzz_reply_generator reads what this builds, kavorm-fuzz-render writes it
// out, and the differential test reads the replies of the generator's seeds
// and findings on both targets.
//
// What it builds: bare XML or behind an HTTP header (a Content-Length, right
// or wrong, or a chunked body cut where the input says); SOAP 1.1 or 1.2; a
// Header whose entries carry ids; a Body holding the configuration-value
// reply, a SOAP 1.1 fault with a detail or a SOAP 1.2 fault with nested
// Subcodes; independent elements after it (the three SOAP-encoded array
// kinds, base types, base64, texts) that the reply refers to by href or ref.
// Arrays get one- and multi-dimensional sizes (SOAP-ENC:arrayType, or
// SOAP-ENC:itemType with SOAP-ENC:arraySize), offsets and item positions
// of one or more indices, drawn from numbers at the edges of every width
// (0, 2^31, 2^32 + 1, 2^40, 2^63, negative ones, blanks and signs around
// them). Between elements come comments (also "<!--x-- y>"), processing
// instructions (also "<?a?b>"), CDATA sections and a DOCTYPE. Runs repeat an
// item, an attribute name, an id or a level of nesting up to 32,768 times
// (a reply stops growing at 256 KiB), so that a short input makes a reply
// large enough to show what it costs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kavorm::fuzz {

// The reply that `size` bytes at `data` describe; the input's end leaves
// every remaining choice at its plainest.
std::string generateReply(const uint8_t* data, size_t size);

}  // namespace kavorm::fuzz
