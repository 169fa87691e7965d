/*
 * Feeds the same reply bytes to the reader twice, first without a limit per receive and then in
 * pieces, and compares the two Outcome records. The entry point wraps both reads in runWithStack,
 * which picks the thread they run on, and measures processor time around the first read only.
 * Settings come from the environment once per process, so changing them between inputs has no
 * effect. Disagreement or overspending ends in abort, which the fuzzer records as a finding.
 */
#include "reply_reading.h"

#include "service/exchange/reply_reader.h"

#include <pthread.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace kavorm::fuzz {
namespace {

// What one read of the reply gave.
struct Outcome {
    int rc;
    int iReturnValue;
    int syserrno;
    std::string value;
    // Tells an array that is present but empty from an absent one, since value is an empty string
    // in both cases.
    bool hasValue;
};

Outcome readOnce(const uint8_t* data, size_t size, size_t perReceive) {
    struct soap soap;
    VormCommonPrivate__ByteArrayResponse reply;
    soap_default_VormCommonPrivate__ByteArrayResponse(&soap, &reply);
    Outcome outcome{};
    outcome.rc =
        kavorm::exchange::readReplyFromBytes(&soap, reinterpret_cast<const char*>(data), size, &reply, perReceive);
    outcome.iReturnValue = reply.sResponse.iReturnValue;
    outcome.syserrno = reply.sResponse.syserrno;
    outcome.hasValue = reply.sArray.__ptr != nullptr;
    // The bytes are copied out because soap_end below releases what the context allocated.
    // Checking the size first keeps a negative one from becoming a huge size_t.
    if (reply.sArray.__ptr && reply.sArray.__size > 0)
        outcome.value.assign(reinterpret_cast<const char*>(reply.sArray.__ptr),
                             static_cast<size_t>(reply.sArray.__size));
    soap_destroy(&soap);
    soap_end(&soap);
    return outcome;
}

// The processor time budget of KAVORM_FUZZ_CPU_BUDGET, read once.
struct CpuBudget {
    bool set = false;
    double fixedMs = 0;
    double msPerKiB = 0;

    static const CpuBudget& get() {
        static const CpuBudget budget = [] {
            CpuBudget b;
            const char* text = std::getenv("KAVORM_FUZZ_CPU_BUDGET");
            // Both numbers must convert: "200+4" sets the budget, while "200" converts only one
            // and leaves timing off.
            if (text && std::sscanf(text, "%lf+%lf", &b.fixedMs, &b.msPerKiB) == 2)
                b.set = true;
            else if (text)
                std::fprintf(stderr, "KAVORM_FUZZ_CPU_BUDGET=%s is not FIXED_MS+MS_PER_KIB: not timed\n", text);
            return b;
        }();
        return budget;
    }
};

// The stack of KAVORM_FUZZ_STACK_KIB for the reads, in bytes; 0 when unset.
size_t readStackBytes() {
    static const size_t bytes = [] {
        const char* text = std::getenv("KAVORM_FUZZ_STACK_KIB");
        unsigned long kib = 0;
        char rest = 0;
        // The extra %c catches trailing text: "256" converts one item and is accepted, "256k"
        // converts two and is refused.
        if (text && (std::sscanf(text, "%lu%c", &kib, &rest) != 1 || kib < 64)) {
            std::fprintf(stderr, "KAVORM_FUZZ_STACK_KIB=%s is not a number of KiB from 64: reads on this thread\n",
                         text);
            kib = 0;
        }
        return static_cast<size_t>(kib) << 10;
    }();
    return bytes;
}

// Runs `work` on a thread of its own with a stack of `stack` bytes, or here
// when `stack` is 0.
template <typename Work>
void runWithStack(size_t stack, Work&& work) {
    if (stack == 0) {
        work();
        return;
    }
    pthread_attr_t attributes;
    pthread_t thread;
    // The thread gets only the address of the callable, which stays valid because the join below
    // comes before the return. Pass a temporary: a named callable would make Work a reference
    // type, and Work* would not compile.
    if (pthread_attr_init(&attributes) || pthread_attr_setstacksize(&attributes, stack) ||
        pthread_create(
            &thread, &attributes,
            [](void* w) -> void* {
                (*static_cast<Work*>(w))();
                return nullptr;
            },
            &work)) {
        std::fprintf(stderr, "cannot start a thread with a stack of %zu bytes\n", stack);
        std::abort();
    }
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

}  // namespace

void readReplyBothWays(const uint8_t* data, size_t size, size_t piece) {
    const CpuBudget& budget = CpuBudget::get();
    Outcome whole{};
    double spent = 0;
    runWithStack(readStackBytes(), [&] {
        // The clock counts the calling thread alone, so both samples must be taken inside the
        // callable, on the thread that reads.
        const double start = threadCpuMs();
        whole = readOnce(data, size, 0);
        spent = threadCpuMs() - start;
    });
    if (budget.set) {
        // With "200+4", a reply of 65536 bytes is allowed 200 + 4 * 64 = 456 ms.
        const double allowed = budget.fixedMs + budget.msPerKiB * static_cast<double>(size) / 1024;
        if (spent > allowed) {
            std::fprintf(stderr,
                         "a reply of %zu bytes took %.0f ms of processor time to read, over its budget of %.0f ms\n",
                         size, spent, allowed);
            std::abort();
        }
    }
    Outcome pieces{};
    runWithStack(readStackBytes(), [&] { pieces = readOnce(data, size, piece); });
    // Two failures count as agreement whatever their codes; one failure against one success
    // differs in rc and aborts.
    const bool bothFailed = whole.rc != SOAP_OK && pieces.rc != SOAP_OK;
    if (!bothFailed &&
        (whole.rc != pieces.rc || whole.iReturnValue != pieces.iReturnValue || whole.syserrno != pieces.syserrno ||
         whole.hasValue != pieces.hasValue || whole.value != pieces.value)) {
        std::fprintf(stderr, "read at once: %d, %zu bytes per receive: %d (or another value)\n", whole.rc, piece,
                     pieces.rc);
        std::abort();
    }
}

}  // namespace kavorm::fuzz
