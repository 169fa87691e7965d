#include "service/exchange/envelope_start.h"

namespace kavorm::envelope {
namespace {

// Where the scan starts: the next byte to read. A character put back is read
// first; the one the runtime's message start puts back is the byte just
// before the buffer's index, and reads the same from there. -1 for another.
bool firstByte(const struct soap* soap, size_t& at) {
    at = soap->bufidx;
    if (!soap->ahead)
        return true;
    if (at == 0 || soap->ahead != static_cast<unsigned char>(soap->buf[at - 1]) || soap->ahead >= 0x80)
        return false;
    --at;
    return true;
}

}  // namespace

DirectStart readStart(struct soap* soap) {
    size_t p = 0;
    if (!xml::plainContext(soap) || !firstByte(soap, p))
        return DirectStart::Runtime;
    return xml::readStartTagAt(soap, p);
}

}  // namespace kavorm::envelope
