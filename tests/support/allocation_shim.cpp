/*
 * Passes a test's plan to the C counting core and its tally back, field by field, and sends C++
 * allocations through malloc, so that one count covers both languages. A failure the plan injects
 * reaches operator new as a null pointer and leaves it as std::bad_alloc, or as null from the
 * nothrow forms.
 */
#include "support/allocation_shim.h"

#include "support/allocation_counting.h"

#include <cstdlib>
#include <new>

namespace kavorm::test::allocations {

void arm(const Plan& p) {
    const kavorm_allocation_plan plan{p.failAt, p.andAfter ? 1 : 0, p.fill};
    kavorm_allocations_arm(&plan);
}

Tally disarm() {
    const kavorm_allocation_tally t = kavorm_allocations_disarm();
    return Tally{t.count, t.failed, t.live};
}

}  // namespace kavorm::test::allocations

// operator new and delete of the whole executable, through the shim.
void* operator new(size_t size) {
    // malloc(0) may return null without having failed, so a zero size asks for one byte.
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
