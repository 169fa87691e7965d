/*
 * Makes a chosen allocation fail and counts the blocks still held, by standing in for the C
 * allocation functions and for operator new and delete. arm() resets the state and starts a run;
 * the allocating wrappers then ask failsNow() before they reach the __real_ function, while
 * remember() and forget() keep the block table and tally.live in step. disarm() ends the run and
 * returns the tally. The flag, plan and tally belong to the calling thread, but the table is one
 * for the process.
 */
#include "allocation_shim.h"

#include <cstdint>
#include <cstdlib>
#include <new>

extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* p, size_t size);
void __real_free(void* p);
}

namespace kavorm::test::allocations {
namespace {

thread_local bool armed = false;
thread_local Plan plan;
thread_local Tally tally;

// Blocks allocated while armed: open addressing, no allocation of its own.
constexpr size_t kSlots = size_t{1} << 18;
// Address 1 cannot come from malloc, whose results are aligned. A freed slot takes this mark
// instead of null because forget() stops at null and would miss blocks stored further along the
// probe.
void* const kRemoved = reinterpret_cast<void*>(std::uintptr_t{1});
void* liveBlocks[kSlots];

size_t slotOf(const void* p) { return (reinterpret_cast<std::uintptr_t>(p) >> 4) * 0x9E3779B97F4A7C15ull % kSlots; }

void remember(void* p) {
    for (size_t i = slotOf(p), n = 0; n < kSlots; i = (i + 1) % kSlots, ++n) {
        if (!liveBlocks[i] || liveBlocks[i] == kRemoved) {
            liveBlocks[i] = p;
            ++tally.live;
            return;
        }
    }
    std::abort();  // more live blocks than the table holds
}

// A block allocated before arm() is not in the table, so it is passed over and tally.live stays as
// it is.
void forget(void* p) {
    for (size_t i = slotOf(p), n = 0; n < kSlots && liveBlocks[i]; i = (i + 1) % kSlots, ++n) {
        if (liveBlocks[i] == p) {
            liveBlocks[i] = kRemoved;
            --tally.live;
            return;
        }
    }
}

// Whether the allocation being asked for now is one that fails.
bool failsNow() {
    // Counting starts at 1, so failAt 0 means no failure. With failAt 3 the third request fails
    // alone, or with andAfter the third and those after it.
    ++tally.count;
    bool fails = plan.failAt && (tally.count == plan.failAt || (plan.andAfter && tally.count > plan.failAt));
    if (fails)
        ++tally.failed;
    return fails;
}

}  // namespace

void arm(const Plan& p) {
    for (void*& slot : liveBlocks)
        slot = nullptr;
    plan = p;
    tally = Tally{};
    armed = true;
}

Tally disarm() {
    armed = false;
    return tally;
}

}  // namespace kavorm::test::allocations

using namespace kavorm::test::allocations;

extern "C" {

void* __wrap_malloc(size_t size) {
    if (!armed)
        return __real_malloc(size);
    if (failsNow())
        return nullptr;
    void* p = __real_malloc(size);
    if (p)
        remember(p);
    return p;
}

void* __wrap_calloc(size_t count, size_t size) {
    if (!armed)
        return __real_calloc(count, size);
    if (failsNow())
        return nullptr;
    void* p = __real_calloc(count, size);
    if (p)
        remember(p);
    return p;
}

void* __wrap_realloc(void* old, size_t size) {
    if (!armed)
        return __real_realloc(old, size);
    if (failsNow())
        return nullptr;
    void* p = __real_realloc(old, size);
    // A null result for a nonzero size leaves the old block valid, so its entry has to stay.
    if (p || size == 0) {
        if (old)
            forget(old);
        if (p)
            remember(p);
    }
    return p;
}

void __wrap_free(void* p) {
    if (armed && p)
        forget(p);
    __real_free(p);
}

}  // extern "C"

// operator new and delete of the whole executable, through the shim.
void* operator new(size_t size) {
    // malloc(0) may return null, which would be taken for a failure here.
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return std::malloc(size ? size : 1); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
