// A context that receives given bytes in receives cut where a test says,
// for tests that read the same input at every receive boundary.
#pragma once

#include "service/plugins/reply_memory.h"
#include "soapH.h"

#include <cstring>
#include <string>

namespace kavorm::test {

// Receives `bytes` with the first receive ending at `firstCut` (0: as much
// as asked for) and every later one `perReceive` bytes long (0: as much as
// asked for).
struct CutSource {
    std::string bytes;
    size_t at = 0;
    size_t firstCut = 0;
    size_t perReceive = 0;
    bool first = true;

    size_t take(char* buffer, size_t capacity) {
        size_t n = bytes.size() - at;
        if (n > capacity)
            n = capacity;
        const size_t limit = first ? firstCut : perReceive;
        if (limit && n > limit)
            n = limit;
        first = false;
        std::memcpy(buffer, bytes.data() + at, n);
        at += n;
        return n;
    }
};

// A context receiving from `source`, with a memory limit of `limit` bytes
// (0: the default), its message begun.
struct CutReceiveContext {
    struct soap soap;
    bool ready = false;
    CutReceiveContext(CutSource& source, size_t limit) {
        soap_init(&soap);
        soap.user = &source;
        soap.frecv = [](struct soap* s, char* buffer, size_t n) {
            return static_cast<CutSource*>(s->user)->take(buffer, n);
        };
        if (memory::install(&soap, limit ? limit : memory::kDefaultLimit) == SOAP_OK) {
            soap_begin(&soap);
            ready = soap_begin_recv(&soap) == SOAP_OK;
        }
    }
    ~CutReceiveContext() {
        soap_destroy(&soap);
        soap_end(&soap);
        soap_done(&soap);
    }
};

}  // namespace kavorm::test
