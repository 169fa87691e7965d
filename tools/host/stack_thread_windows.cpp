#include "stack_thread.h"

#include <windows.h>

#include <cstdint>

namespace kavorm::host {
namespace {

constexpr unsigned char kPaint = 0xA5;
// Left unpainted at the bottom of the stack: the guard page and the pages
// the system keeps for reporting an overflow.
constexpr std::uintptr_t kSystemReserve = 16 * 1024;
// Left unpainted below the painting function's own frame.
constexpr std::uintptr_t kFrameMargin = 1024;

// Looked up at run time, so that the host program still loads where the
// system lacks it (before Windows 8); a stack size cannot be asked for there.
using StackLimits = VOID(WINAPI*)(PULONG_PTR, PULONG_PTR);

StackLimits stackLimits() {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    return kernel ? reinterpret_cast<StackLimits>(
                        reinterpret_cast<void*>(GetProcAddress(kernel, "GetCurrentThreadStackLimits")))
                  : nullptr;
}

struct Job {
    void (*work)(void*);
    void* arg;
    StackLimits limits;
    std::uintptr_t low = 0;  // painted from here up to `top`, the thread's frames above
    std::uintptr_t top = 0;
    std::uintptr_t end = 0;  // the stack's highest address
    std::size_t used = 0;
};

// Paints the thread's stack below this function's frame, from the top down,
// so that each page is committed through its guard page in turn.
__attribute__((noinline)) void paintBelow(Job& job) {
    volatile unsigned char here = 0;
    ULONG_PTR lowLimit = 0, highLimit = 0;
    job.limits(&lowLimit, &highLimit);
    job.low = lowLimit + kSystemReserve;
    job.top = reinterpret_cast<std::uintptr_t>(&here) - kFrameMargin;
    job.end = highLimit;
    for (std::uintptr_t a = job.top; a > job.low;)
        *reinterpret_cast<volatile unsigned char*>(--a) = kPaint;
}

DWORD WINAPI runJob(LPVOID p) {
    auto* job = static_cast<Job*>(p);
    paintBelow(*job);
    job->work(job->arg);
    std::uintptr_t a = job->low;
    while (a < job->top && *reinterpret_cast<const volatile unsigned char*>(a) == kPaint)
        ++a;
    job->used = static_cast<std::size_t>(job->end - a);  // the thread's start frames included
    return 0;
}

}  // namespace

bool runOnStack(std::size_t bytes, void (*work)(void*), void* arg, std::size_t& used) {
    Job job{work, arg, stackLimits()};
    if (!job.limits)
        return false;
    HANDLE thread = CreateThread(nullptr, bytes, runJob, &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread)
        return false;
    const bool ok = WaitForSingleObject(thread, INFINITE) == WAIT_OBJECT_0;
    CloseHandle(thread);
    used = job.used;
    return ok;
}

}  // namespace kavorm::host
