#include "request_limits.h"

#include "service/plugins/receive_chain.h"
#include "service/plugins/reply_memory.h"
#include "service/runtime/context_plugin.h"

#include <chrono>
#include <climits>

namespace kavorm::simulator {
namespace {

using Clock = std::chrono::steady_clock;

const char kTimingId[] = "kavorm-simulator-request-timing";

struct Timing {
    RequestTiming limits{};
    size_t (*receive)(struct soap*, char*, size_t) = nullptr;  // the runtime's own
    bool started = false;                                      // a byte of the request came
    bool timedOut = false;
    Clock::time_point deadline{};
};

Timing* timingOf(struct soap* soap) { return plugins::stateOf<Timing>(soap, kTimingId); }

// The runtime's receive, each wait bounded by the idle time and, once the
// request has begun, by what is left of its time.
size_t timedReceive(struct soap* soap, char* buffer, size_t capacity) {
    Timing* t = timingOf(soap);
    if (!t || !t->receive || t->timedOut)
        return 0;
    long long waitMs = t->limits.idleMs;
    if (t->started) {
        const long long leftUs =
            std::chrono::duration_cast<std::chrono::microseconds>(t->deadline - Clock::now()).count();
        if (leftUs <= 0) {
            t->timedOut = true;
            return 0;
        }
        const long long leftMs = leftUs / 1000 + (leftUs % 1000 != 0);
        if (leftMs < waitMs)
            waitMs = leftMs;
    }
    soap->recv_timeout = receiveTimeout(waitMs);
    const size_t n = t->receive(soap, buffer, capacity);
    const Clock::time_point now = Clock::now();
    if (n > 0 && !t->started) {
        if (t->limits.place && !t->limits.place->beginRequest())
            return 0;  // the place went to a waiting client as this request came
        t->started = true;
        t->deadline = now + std::chrono::milliseconds(t->limits.requestMs);
    } else if (n == 0 && t->started && now >= t->deadline) {
        t->timedOut = true;
    }
    return n;
}

int attachTiming(struct soap*, Timing& timing, void* arg) {
    timing.limits = *static_cast<const RequestTiming*>(arg);
    return SOAP_OK;
}

constexpr plugins::Spec<Timing> kTiming{kTimingId, false, attachTiming};

}  // namespace

int receiveTimeout(long long ms) {
    if (ms < 1)
        ms = 1;  // 0 would mean no time-out at all
    if (ms <= INT_MAX / 1000)
        return -static_cast<int>(ms * 1000);
    const long long seconds = ms / 1000 + (ms % 1000 != 0);
    return seconds < INT_MAX ? static_cast<int>(seconds) : INT_MAX;
}

int installRequestLimits(struct soap* soap, const RequestTiming& timing) {
    RequestTiming copy = timing;
    if (plugins::install<Timing, kTiming>(soap, &copy))
        return soap->error ? soap->error : SOAP_EOM;
    Timing* t = timingOf(soap);
    t->receive = soap->frecv;
    soap->frecv = timedReceive;
    // The library's receive chain takes the timed receive as its source and
    // counts names and received bytes as for a reply (receive_chain.h). The
    // memory limit is registered last, so that the lookup of every
    // allocation finds it first.
    // KAVORM_MAX_REPLY_BYTES sets the memory limit as for the library's read;
    // a value that cannot be read serves no request.
    size_t memoryLimit = 0;
    if (!memory::readLimit(&memoryLimit))
        return SOAP_EOM;
    if (receive::install(soap) || memory::install(soap, memoryLimit))
        return soap->error ? soap->error : SOAP_EOM;
    return SOAP_OK;
}

void beginRequest(struct soap* soap) {
    Timing* t = timingOf(soap);
    if (!t)
        return;
    t->started = false;
    t->timedOut = false;
    // A request already in the buffer has begun.
    if (soap->bufidx < soap->buflen && t->limits.place)
        t->limits.place->beginRequest();
    // The receive chain starts its counts afresh as the request's read begins.
}

int requestOutcome(struct soap* soap, int code) {
    code = receive::outcome(soap, code);
    if (code == SOAP_OCCURS || code == SOAP_EOM || code == SOAP_HTTP_ERROR)
        return code;
    return requestTimedOut(soap) ? soap->error = SOAP_EOF : code;
}

bool requestTimedOut(struct soap* soap) {
    const Timing* t = timingOf(soap);
    return t && t->timedOut;
}

}  // namespace kavorm::simulator
