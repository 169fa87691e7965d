#include "memory_transport.h"

#include <cstring>

namespace kavorm::fuzz {

MemoryTransport::MemoryTransport(struct soap* soap, const uint8_t* data, size_t size, size_t piece)
    : data_(data), size_(size), piece_(piece) {
    soap->user = this;
    soap->frecv = receive;
    soap->fsend = send;
}

size_t MemoryTransport::receive(struct soap* soap, char* buffer, size_t length) {
    auto* self = static_cast<MemoryTransport*>(soap->user);
    size_t n = self->size_ - self->position_;
    if (n > length)
        n = length;
    if (self->piece_ && n > self->piece_)
        n = self->piece_;
    if (n)
        std::memcpy(buffer, self->data_ + self->position_, n);
    self->position_ += n;
    return n;
}

int MemoryTransport::send(struct soap* soap, const char* bytes, size_t length) {
    static_cast<MemoryTransport*>(soap->user)->sent_.append(bytes, length);
    return SOAP_OK;
}

}  // namespace kavorm::fuzz
