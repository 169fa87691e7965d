/* Counting the allocations of one thread while armed, making the Nth of them
 * fail (or the Nth and every later one), filling the blocks malloc gives
 * with a byte if asked, and tracking which of the blocks allocated while
 * armed are still live, whichever thread frees them (one armed thread at a
 * time). The core of the allocation shim (allocation_shim.h) and of the C
 * host that loads the library with dlopen (allocation_failure_host.c). */
#ifndef KAVORM_ALLOCATION_COUNTING_H
#define KAVORM_ALLOCATION_COUNTING_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

struct kavorm_allocation_plan {
    unsigned long failAt; /* 0: none fails */
    int andAfter;         /* every allocation from failAt on fails */
    int fill;             /* 0 to 255: the blocks malloc gives are filled with this byte; -1: not */
};

struct kavorm_allocation_tally {
    unsigned long count;  /* allocations asked for while armed */
    unsigned long failed; /* of those, made to fail */
    size_t live;          /* blocks allocated while armed and not yet freed */
};

/* Starts counting the calling thread's allocations with `plan`. */
void kavorm_allocations_arm(const struct kavorm_allocation_plan* plan);
/* Stops counting and tells what happened since the arming. */
struct kavorm_allocation_tally kavorm_allocations_disarm(void);

#ifdef __cplusplus
}
#endif

#endif
