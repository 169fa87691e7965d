// In-memory forms of the arrays whose serializers are ours rather than the
// code generator's: the SOAP-encoded arrays, the fixed arrays held inside
// records, and base64Binary. The service definition names them with "extern
// typedef"; the generated header includes this file first.
#pragma once

#include <climits>

static_assert(sizeof(int) == 4 && sizeof(unsigned int) == 4,
              "xsd:int, xsd:long, xsd:unsignedInt and xsd:unsignedLong are 32 bits wide");
static_assert(sizeof(short) == 2 && CHAR_BIT == 8, "unexpected base type widths");

// SOAP-encoded arrays: __size items from __ptr; __offset is the position of
// the first item in the transmitted array. A null __ptr goes with __size 0.
struct kv_unsignedByteArray {
    unsigned char* __ptr;
    int __size;
    int __offset;
};

struct kv_unsignedLongArray {
    unsigned int* __ptr;
    int __size;
    int __offset;
};

struct kv_unsignedShortArray {
    unsigned short* __ptr;
    int __size;
    int __offset;
};

// "xsd:base64Binary": __size bytes from __ptr.
struct kv_base64Binary {
    unsigned char* __ptr;
    int __size;
};

// A fixed array of 16 or 32 bytes, held inside its record; every item is
// always written.
struct kv_unsignedByte16FixedArray {
    unsigned char item[16];
};

struct kv_unsignedByte32FixedArray {
    unsigned char item[32];
};
