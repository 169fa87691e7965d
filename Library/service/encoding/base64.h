// base64 text of "xsd:base64Binary" content (standard alphabet, "=" padding).
#pragma once

#include "reply_memory.h"

#include <cstddef>
#include <string>

namespace kavorm::base64 {

// Encodes without line breaks.
std::string encode(const unsigned char* data, size_t size);

// Decodes: white space (codes 1 to 32) is skipped, decoding ends at the first
// "=" or at the end of the text, a last group of 2 or 3 characters gives 1 or
// 2 bytes. Returns false for any other character outside the alphabet.
bool decode(const char* text, size_t length, memory::ReplyItems<unsigned char>& bytes);

}  // namespace kavorm::base64
