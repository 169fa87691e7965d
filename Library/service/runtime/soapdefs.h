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
#define SOAP_MALLOC(soap, size) kavorm_runtime_malloc((soap), (size))
#define SOAP_FREE(soap, ptr) kavorm_runtime_free((soap), (void*)(ptr))

// The runtime's bounded string copy (soap_strcpy) becomes a copy that may
// overlap: for a duplicate element id the runtime copies soap->id onto
// itself, which strncpy does not allow.
#define HAVE_STRLCPY
#define strlcpy kavorm_strlcpy
extern "C" size_t kavorm_strlcpy(char* destination, const char* source, size_t size) noexcept;
