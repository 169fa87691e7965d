// A malloc shim for one test executable (linked with --wrap=malloc, calloc,
// realloc and free; operator new and delete go through malloc and free),
// over the counting core of allocation_counting.h: it counts the
// allocations of the calling thread while armed, makes the Nth of them fail
// (or the Nth and every later one), fills the blocks malloc gives with a
// byte if asked, and tracks which of the blocks allocated while armed are
// still live.
#pragma once

#include <cstddef>

namespace kavorm::test::allocations {

struct Plan {
    unsigned long failAt = 0;  // 0: none fails
    bool andAfter = false;     // every allocation from failAt on fails
    int fill = -1;             // 0 to 255: the blocks malloc gives are filled with this byte
};

struct Tally {
    unsigned long count = 0;   // allocations asked for while armed
    unsigned long failed = 0;  // of those, made to fail
    size_t live = 0;           // blocks allocated while armed and not yet freed
};

// Starts counting this thread's allocations with `plan`.
void arm(const Plan& plan);
// Stops counting and tells what happened since arm().
Tally disarm();

}  // namespace kavorm::test::allocations
