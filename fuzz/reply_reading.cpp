#include "reply_reading.h"

#include "reply_reader.h"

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
            if (text && std::sscanf(text, "%lf+%lf", &b.fixedMs, &b.msPerKiB) == 2)
                b.set = true;
            else if (text)
                std::fprintf(stderr, "KAVORM_FUZZ_CPU_BUDGET=%s is not FIXED_MS+MS_PER_KIB: not timed\n", text);
            return b;
        }();
        return budget;
    }
};

double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

}  // namespace

void readReplyBothWays(const uint8_t* data, size_t size, size_t piece) {
    const CpuBudget& budget = CpuBudget::get();
    const double start = budget.set ? threadCpuMs() : 0;
    const Outcome whole = readOnce(data, size, 0);
    if (budget.set) {
        const double spent = threadCpuMs() - start;
        const double allowed = budget.fixedMs + budget.msPerKiB * static_cast<double>(size) / 1024;
        if (spent > allowed) {
            std::fprintf(stderr,
                         "a reply of %zu bytes took %.0f ms of processor time to read, over its budget of %.0f ms\n",
                         size, spent, allowed);
            std::abort();
        }
    }
    const Outcome pieces = readOnce(data, size, piece);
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
