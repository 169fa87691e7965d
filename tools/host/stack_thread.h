// Running one piece of work on a thread of a given stack size, and how much
// of that stack it used: the stack is painted with one byte before the work
// and searched for the deepest byte the work changed after it. The library
// holds its whole read on the caller's stack; this is how the tests state
// that stack's size.
#pragma once

#include <cstddef>

namespace kavorm::host {

// Runs `work(arg)` on a new thread whose stack holds `bytes` (an overflow
// meets the system's guard below it and ends the process); `used` gets the
// bytes of the stack the thread used, the system's own part at its top
// included. False when no such thread can be made.
bool runOnStack(std::size_t bytes, void (*work)(void*), void* arg, std::size_t& used);

}  // namespace kavorm::host
