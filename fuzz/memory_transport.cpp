/*
 * Ties a SOAP context's receive and send callbacks to memory; both find their transport through
 * the context's user pointer.
 */
#include "memory_transport.h"

namespace kavorm::fuzz {

MemoryTransport::MemoryTransport(struct soap* soap, const uint8_t* data, size_t size, size_t piece)
    : source_{reinterpret_cast<const char*>(data), size, piece} {
    // The context keeps this address, so the transport must not move or die while the callbacks
    // can run.
    soap->user = this;
    soap->frecv = receive;
    soap->fsend = send;
}

size_t MemoryTransport::receive(struct soap* soap, char* buffer, size_t length) {
    return static_cast<MemoryTransport*>(soap->user)->source_.take(buffer, length);
}

int MemoryTransport::send(struct soap* soap, const char* bytes, size_t length) {
    // Appending joins a message sent in several calls.
    static_cast<MemoryTransport*>(soap->user)->sent_.append(bytes, length);
    return SOAP_OK;
}

}  // namespace kavorm::fuzz
