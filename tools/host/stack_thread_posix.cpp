/*
 * Runs the work on a joined thread whose stack is a private mapping, painted beforehand and
 * searched from its low end afterwards. The stack grows downwards, so the first changed byte marks
 * the deepest point reached.
 */
#include "stack_thread.h"

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace kavorm::host {
namespace {

constexpr unsigned char kPaint = 0xA5;

struct Job {
    void (*work)(void*);
    void* arg;
};

void* runJob(void* p) {
    auto* job = static_cast<Job*>(p);
    job->work(job->arg);
    return nullptr;
}

}  // namespace

bool runOnStack(std::size_t bytes, void (*work)(void*), void* arg, std::size_t& used) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // Rounded up to whole pages, the unit of mapping and protection: with 4096-byte pages, 5000
    // becomes 8192 and 8192 stays.
    bytes = (bytes + page - 1) / page * page;
    // The stack, with an inaccessible page below it that an overflow meets.
    void* mapping = mmap(nullptr, bytes + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED)
        return false;
    auto* guard = static_cast<unsigned char*>(mapping);
    unsigned char* stack = guard + page;
    bool ok = mprotect(guard, page, PROT_NONE) == 0;
    std::memset(stack, kPaint, bytes);
    pthread_attr_t attributes;
    ok = ok && pthread_attr_init(&attributes) == 0;
    if (ok) {
        // Lives in this frame while the thread reads it; the join below ends that use before the
        // block is left.
        Job job{work, arg};
        pthread_t thread;
        ok = pthread_attr_setstack(&attributes, stack, bytes) == 0 &&
             pthread_create(&thread, &attributes, runJob, &job) == 0 && pthread_join(thread, nullptr) == 0;
        pthread_attr_destroy(&attributes);
    }
    if (ok) {
        std::size_t untouched = 0;
        while (untouched < bytes && stack[untouched] == kPaint)
            ++untouched;
        used = bytes - untouched;
    }
    munmap(mapping, bytes + page);
    return ok;
}

}  // namespace kavorm::host
