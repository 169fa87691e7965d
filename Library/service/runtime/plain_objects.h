// Objects that our plugins keep for a context, made in blocks of malloc
// rather than with operator new: a failed operator new, nothrow or not, goes
// through the C++ run-time's throw path, which allocates too and aborts the
// process once allocations keep failing (in a library loaded late, it also
// allocates the thread's exception state on the thread's first throw).
#pragma once

#include <cstdlib>
#include <new>
#include <utility>

namespace kavorm {

// A T value-initialised, or made from `args`, in a block of malloc; null when
// the block cannot be had.
template <typename T, typename... Args>
T* newPlain(Args&&... args) noexcept {
    void* p = std::malloc(sizeof(T));
    return p ? new (p) T(std::forward<Args>(args)...) : nullptr;
}

// Ends and releases an object of newPlain (null: nothing).
template <typename T>
void deletePlain(T* p) noexcept {
    if (p) {
        p->~T();
        std::free(p);
    }
}

}  // namespace kavorm
