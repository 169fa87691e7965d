// Compile-time settings of the gSOAP runtime. stdsoap2.h includes this file
// first (WITH_SOAPDEFS_H), in the runtime's own sources, the generated
// serializers and ours alike, so all of them agree on these definitions.
#pragma once

#include <stddef.h>

struct soap;

// Every allocation of the runtime goes through the library: what a reply
// makes the runtime hold is counted against the read's memory limit, and an
// allocation that fails is noted, whatever the runtime then makes of it
// (reply_memory.h).
void* kavorm_runtime_malloc(struct soap* soap, size_t size);
void kavorm_runtime_free(struct soap* soap, void* p);
// A block of kavorm_runtime_malloc() resized, counted the same way (null, the
// block left as it was, past the limit or when memory runs out).
void* kavorm_runtime_realloc(struct soap* soap, void* p, size_t size);
#define SOAP_MALLOC(soap, size) kavorm_runtime_malloc((soap), (size))
#define SOAP_FREE(soap, ptr) kavorm_runtime_free((soap), (void*)(ptr))

// The records the generated code makes (and deletes) take their memory the
// same way. An array keeps its item count in front of its first item.
#include <new>
template <typename T>
T* kavorm_runtime_new(struct soap* soap) {
    void* p = kavorm_runtime_malloc(soap, sizeof(T));
    return p ? new (p) T : nullptr;
}
template <typename T>
void kavorm_runtime_delete(struct soap* soap, T* p) {
    if (p) {
        p->~T();
        kavorm_runtime_free(soap, p);
    }
}
constexpr size_t kavorm_array_prefix = alignof(max_align_t) > sizeof(size_t) ? alignof(max_align_t) : sizeof(size_t);
template <typename T>
T* kavorm_runtime_new_array(struct soap* soap, size_t n) {
    if (n > (static_cast<size_t>(-1) - kavorm_array_prefix) / sizeof(T))
        return nullptr;
    char* p = static_cast<char*>(kavorm_runtime_malloc(soap, kavorm_array_prefix + n * sizeof(T)));
    if (!p)
        return nullptr;
    *reinterpret_cast<size_t*>(p) = n;
    T* items = reinterpret_cast<T*>(p + kavorm_array_prefix);
    for (size_t i = 0; i < n; ++i)
        new (items + i) T;
    return items;
}
template <typename T>
void kavorm_runtime_delete_array(struct soap* soap, T* items) {
    if (!items)
        return;
    char* p = reinterpret_cast<char*>(items) - kavorm_array_prefix;
    for (size_t i = *reinterpret_cast<size_t*>(p); i > 0; --i)
        items[i - 1].~T();
    kavorm_runtime_free(soap, p);
}
#define SOAP_NEW(soap, type) kavorm_runtime_new<type>(soap)
#define SOAP_NEW_ARRAY(soap, type, n) kavorm_runtime_new_array<type>((soap), static_cast<size_t>(n))
#define SOAP_DELETE(soap, obj, type) kavorm_runtime_delete<type>((soap), (obj))
#define SOAP_DELETE_ARRAY(soap, obj, type) kavorm_runtime_delete_array<type>((soap), (obj))

// The runtime's bounded string copy (soap_strcpy) becomes a copy that may
// overlap: for a duplicate element id the runtime copies soap->id onto
// itself, which strncpy does not allow.
#define HAVE_STRLCPY
#define strlcpy kavorm_strlcpy
extern "C" size_t kavorm_strlcpy(char* destination, const char* source, size_t size) noexcept;

// The runtime's hash tables of multi-reference ids (read) and pointers
// (written): a reply holds at most a handful of ids and the request one
// pointer, the key array. The stock sizes, 1999 and 4096 slots, are walked
// and cleared about five times per message, most of a small read's cost,
// and make up half of the context's 164 KB (on x86-64). The id table is
// walked whole six times per read (cleared at every message's start and
// end and at the context's end, and resolved at the reply's end): with 127
// slots that was still 6,500 instructions of a 16-byte read, with 31 about
// 1,600. A reply with more than limits::kMaxReferences ids and references
// is refused before the runtime reads them, so its id chains stay short:
// 10,000 ids read in about 0.04 s (0.03 s with 127 slots).
#define SOAP_IDHASH 31
#define SOAP_PTRHASH 32
