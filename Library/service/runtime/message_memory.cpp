// The runtime keeps each soap_malloc() block as [data, padded][link][size]:
// the data padded to a multiple of the pointer size with a canary in its last
// two bytes, then the link to the previous block's trailer and the padded
// size; soap->alist points to the newest trailer, and soap_end() walks the
// links back, checking each canary, freeing each block from its trailer. A
// resized block keeps that form, so the runtime releases it as its own; the
// block itself comes from SOAP_MALLOC, which counts it against the read's
// memory limit, and is resized by the same accounting.
#include "service/runtime/message_memory.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kavorm::message_memory {
namespace {

constexpr size_t kTrailer = sizeof(void*) + sizeof(size_t);

size_t paddedSize(size_t size) {
    size_t n = size + sizeof(unsigned short);
    return n + ((~n + 1) & (sizeof(void*) - 1));
}

// The link that points to the trailer of block `p`, or null.
char** linkTo(struct soap* soap, const void* p) {
    for (char** link = reinterpret_cast<char**>(&soap->alist); *link;) {
        char* trailer = *link;
        size_t padded;
        std::memcpy(&padded, trailer + sizeof(void*), sizeof padded);
        if (trailer - padded == p)
            return link;
        link = reinterpret_cast<char**>(trailer);
    }
    return nullptr;
}

}  // namespace

void* resize(struct soap* soap, void* p, size_t size) {
    if (!p)
        return soap_malloc(soap, size);
    const size_t padded = paddedSize(size);
    char** link = linkTo(soap, p);
    if (!link || padded < size || padded + kTrailer < padded || (SOAP_MAXALLOCSIZE > 0 && padded > SOAP_MAXALLOCSIZE)) {
        soap->error = SOAP_EOM;
        return nullptr;
    }
    // The link to the previous block, and the runtime's canary, as the block has them.
    void* previous;
    size_t oldPadded;
    unsigned short canary;
    std::memcpy(&previous, *link, sizeof previous);
    std::memcpy(&oldPadded, *link + sizeof(void*), sizeof oldPadded);
    std::memcpy(&canary, static_cast<char*>(p) + oldPadded - sizeof canary, sizeof canary);
    const auto before = reinterpret_cast<std::uintptr_t>(p);
    auto* block = static_cast<char*>(kavorm_runtime_realloc(soap, p, padded + kTrailer));
    if (!block) {
        soap->error = SOAP_EOM;
        return nullptr;
    }
    // Ids and forward references that the runtime noted inside a moved block
    // (on shaky grounds) move with it, or their values would later be copied
    // from and into the freed block.
    if (reinterpret_cast<std::uintptr_t>(block) != before)
        soap_update_pointers(soap, block, reinterpret_cast<const char*>(before), std::min(oldPadded, padded));
    std::memcpy(block + padded - sizeof canary, &canary, sizeof canary);
    std::memcpy(block + padded, &previous, sizeof previous);
    std::memcpy(block + padded + sizeof(void*), &padded, sizeof padded);
    *link = block + padded;
    return block;
}

}  // namespace kavorm::message_memory
