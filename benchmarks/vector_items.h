// The item runs of the vector minimal reader: "<item>N</item>" after
// "<item>N</item>", N one to three digits and nothing between (the items as
// the module writes them), validated and decoded with SSE2 or AVX2. An item
// it takes is one the scalar reader's plain-item step takes, with the same
// value; anything else it leaves to that reader.
#pragma once

#include "vector_choice.h"

#include <cstddef>

namespace kavorm::bench {

// Bytes before `at` that itemRun may load (never judged: the caller's
// buffer holds them, whatever they are).
constexpr std::size_t kItemRunHeadroom = 16;

// Decodes plain items from `at` on, at most `room` of them, into `out`;
// returns how many and moves `at` past them. It reads from
// at - kItemRunHeadroom up to `end` and takes items in groups of eight
// whose next item's start stands before `end`; where a group is not eight
// plain items, and for the last items before `end`, it stops and leaves
// them to the caller. Vector::Scalar takes none.
std::size_t itemRun(Vector vector, const char*& at, const char* end, unsigned char* out, std::size_t room);

}  // namespace kavorm::bench
