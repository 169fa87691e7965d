// base64 text of "xsd:base64Binary" content (standard alphabet, "=" padding).
#pragma once

#include <cstddef>
#include <string>

namespace kavorm::base64 {

// Encodes without line breaks.
std::string encode(const unsigned char* data, size_t size);

// Decodes into `out`, `size` bytes: white space (codes 1 to 32) is skipped,
// decoding ends at the first "=" or at the end of the text, a last group of 2
// or 3 characters gives 1 or 2 bytes. Returns false for any other character
// outside the alphabet. `out` may be the text itself: no byte is written
// before the characters it comes from have been read.
bool decode(const char* text, size_t length, unsigned char* out, size_t& size);

}  // namespace kavorm::base64
