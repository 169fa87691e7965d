/* The allocation shim's core, in C, for the two programs that count
 * allocations (allocation_counting.h): with KAVORM_ALLOCATIONS_WRAPPED it
 * defines __wrap_malloc and its kin over __real_malloc (an executable linked
 * with --wrap=malloc,calloc,realloc,free), without it malloc and its kin
 * themselves over glibc's __libc_malloc (a program that replaces the
 * process's allocator, the libraries it loads and the dynamic loader
 * included). */
#include "support/allocation_counting.h"

#include <stdatomic.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#ifdef KAVORM_ALLOCATIONS_WRAPPED
#  define SHIM(name) __wrap_##name
#  define REAL(name) __real_##name
#else
#  define SHIM(name) name
#  define REAL(name) __libc_##name
#endif

extern void* REAL(malloc)(size_t size);
extern void* REAL(calloc)(size_t count, size_t size);
extern void* REAL(realloc)(void* p, size_t size);
extern void REAL(free)(void* p);

static __thread int armed;
static __thread struct kavorm_allocation_plan plan;
static __thread unsigned long count, failed;

/* Blocks allocated while armed and not yet freed, whichever thread frees
 * them: open addressing under a spin lock, no allocation of its own. */
#define SLOTS ((size_t)1 << 18)
#define REMOVED ((void*)1)
static void* blocks[SLOTS];
static atomic_size_t live;
static atomic_flag tableLock = ATOMIC_FLAG_INIT;

static size_t slotOf(const void* p) { return (size_t)(((uintptr_t)p >> 4) * 0x9E3779B97F4A7C15ull % SLOTS); }

static void lockTable(void) {
    while (atomic_flag_test_and_set_explicit(&tableLock, memory_order_acquire)) {
    }
}

static void unlockTable(void) { atomic_flag_clear_explicit(&tableLock, memory_order_release); }

static void remember(void* p) {
    lockTable();
    for (size_t i = slotOf(p), n = 0; n < SLOTS; i = (i + 1) % SLOTS, ++n) {
        if (!blocks[i] || blocks[i] == REMOVED) {
            blocks[i] = p;
            atomic_fetch_add(&live, 1);
            unlockTable();
            return;
        }
    }
    abort(); /* more live blocks than the table holds */
}

static void forget(void* p) {
    lockTable();
    for (size_t i = slotOf(p), n = 0; n < SLOTS && blocks[i]; i = (i + 1) % SLOTS, ++n) {
        if (blocks[i] == p) {
            blocks[i] = REMOVED;
            atomic_fetch_sub(&live, 1);
            break;
        }
    }
    unlockTable();
}

/* Whether the allocation being asked for now is one that fails. */
static int failsNow(void) {
    ++count;
    int fails = plan.failAt && (count == plan.failAt || (plan.andAfter && count > plan.failAt));
    if (fails)
        ++failed;
    return fails;
}

void kavorm_allocations_arm(const struct kavorm_allocation_plan* p) {
    lockTable();
    memset(blocks, 0, sizeof blocks);
    atomic_store(&live, 0);
    unlockTable();
    plan = *p;
    count = failed = 0;
    armed = 1;
}

struct kavorm_allocation_tally kavorm_allocations_disarm(void) {
    armed = 0;
    struct kavorm_allocation_tally tally = {count, failed, atomic_load(&live)};
    return tally;
}

void* SHIM(malloc)(size_t size) {
    if (!armed)
        return REAL(malloc)(size);
    if (failsNow())
        return NULL;
    void* p = REAL(malloc)(size);
    if (p) {
        remember(p);
        if (plan.fill >= 0)
            memset(p, plan.fill, size);
    }
    return p;
}

void* SHIM(calloc)(size_t n, size_t size) {
    if (!armed)
        return REAL(calloc)(n, size);
    if (failsNow())
        return NULL;
    void* p = REAL(calloc)(n, size);
    if (p)
        remember(p);
    return p;
}

void* SHIM(realloc)(void* old, size_t size) {
    if (!armed)
        return REAL(realloc)(old, size);
    if (failsNow())
        return NULL;
    void* p = REAL(realloc)(old, size);
    if (p || size == 0) {
        if (old)
            forget(old);
        if (p)
            remember(p);
    }
    return p;
}

void SHIM(free)(void* p) {
    if (p && atomic_load(&live))
        forget(p);
    REAL(free)(p);
}
