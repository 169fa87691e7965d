// Service definition of the module's configuration service, read by soapcpp2
// at build time. Types declared "extern typedef" get no generated serializer:
// ours are in encoding/ (base_types.cpp, arrays.cpp, base64.cpp,
// fixed_arrays.cpp) and in this folder (vocabulary_serializers.cpp).

#include "service/encoding/array_structs.h"
#include "service/vocabulary/record_structs.h"

// XML Schema base types. "xsd:long" and "xsd:unsignedLong" are 32 bits wide.
extern typedef char               xsd__byte;
extern typedef short              xsd__short;
extern typedef int                xsd__int;
extern typedef int                xsd__long;
extern typedef float              xsd__float;
extern typedef double             xsd__double;
extern typedef unsigned char      xsd__unsignedByte;
extern typedef unsigned short     xsd__unsignedShort;
extern typedef unsigned int       xsd__unsignedInt;
extern typedef unsigned int       xsd__unsignedLong;
extern typedef struct kv_base64Binary xsd__base64Binary;

// SOAP-encoded arrays of "xsd:unsignedByte", "xsd:unsignedLong" and "xsd:unsignedShort".
extern typedef struct kv_unsignedByteArray  unsignedByteArray;
extern typedef struct kv_unsignedLongArray  unsignedLongArray;
extern typedef struct kv_unsignedShortArray unsignedShortArray;

// Fixed arrays of 16 and 32 "xsd:unsignedByte" items, held inside a record.
extern typedef struct kv_unsignedByte16FixedArray unsignedByte16FixedArray;
extern typedef struct kv_unsignedByte32FixedArray unsignedByte32FixedArray;

// Every type above is listed here so that the generated element dispatch
// knows it (and, for the pointer members, its reference form). A struct whose
// name begins with two underscores is no element of its own.
struct __kavorm_registered_types {
    xsd__byte          vByte;
    xsd__short         vShort;
    xsd__int           vInt;
    xsd__long          vLong;
    xsd__float         vFloat;
    xsd__double        vDouble;
    xsd__unsignedByte  vUnsignedByte;
    xsd__unsignedShort vUnsignedShort;
    xsd__unsignedInt   vUnsignedInt;
    xsd__unsignedLong  vUnsignedLong;
    xsd__base64Binary *vBase64Binary;
    unsignedByteArray  vUnsignedByteArray;
    unsignedLongArray  vUnsignedLongArray;
    unsignedShortArray vUnsignedShortArray;
    unsignedByteArray *rUnsignedByteArray;
    unsignedByte16FixedArray vUnsignedByte16FixedArray;
    unsignedByte32FixedArray vUnsignedByte32FixedArray;
};

// The records of the VormCommon, VormCommonPrivate and VormPrivate schemas,
// declared once in vocabulary.def; the build expands the list into this file.
#import "vocabulary_declarations.h"
