// A SOAP context's transport in memory, for the fuzz targets: what the
// context receives comes from a byte buffer, what it sends is kept.
#pragma once

#include "service/runtime/byte_source.h"
#include "soapH.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace kavorm::fuzz {

class MemoryTransport {
  public:
    // Takes over the context's send and receive steps. Received bytes come
    // from `data` in pieces of at most `piece` bytes (0: as many as asked
    // for), then the end of input; `data` must outlive the context's use.
    MemoryTransport(struct soap* soap, const uint8_t* data, size_t size, size_t piece = 0);

    const std::string& sent() const { return sent_; }

  private:
    static size_t receive(struct soap* soap, char* buffer, size_t length);
    static int send(struct soap* soap, const char* bytes, size_t length);

    receive::ByteSource source_;
    std::string sent_;
};

}  // namespace kavorm::fuzz
