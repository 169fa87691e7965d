// The reply read as the fuzz targets of whole replies run it: the bytes read
// once as they come at once and once in small pieces per receive, on a
// context set up as the exported read sets one up. How a connection cuts a
// reply must not change whether it is read and what is read (which failure a
// malformed reply gives may differ: a broken chunked body is the end of input
// or the HTTP status depending on where the receives end).
//
// With KAVORM_FUZZ_CPU_BUDGET="FIXED_MS+MS_PER_KIB" set (for example
// "200+4"), a read at once that takes more processor time than FIXED_MS plus
// MS_PER_KIB per KiB of reply is a finding too: a reply that costs the
// reader much more per byte than a plain one. Unset, nothing is timed.
//
// With KAVORM_FUZZ_STACK_KIB=N set, each read runs on a thread of its own
// with a stack of N KiB, so that a read that needs more stack than that
// (a reader that recurses once per level of the reply) overflows it and
// the sanitizer reports it. Unset, the reads run on the fuzzer's thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kavorm::fuzz {

// Reads the reply twice, the second time at most `piece` bytes per receive,
// and aborts when the two reads disagree or the first is over its budget.
void readReplyBothWays(const uint8_t* data, size_t size, size_t piece);

}  // namespace kavorm::fuzz
