// In-memory forms of the vocabulary's records (vocabulary.def): one struct
// per element, its fields in declared order. Each field's C++ type follows
// from its kind.
#pragma once

#include "service/encoding/array_structs.h"

#define KAVORM_RECORD(NAME, QNAME, FORM) struct kv_##NAME;
#define KAVORM_FIELD(NAME, KIND, FIELD)
#define KAVORM_END(NAME)
#include "service/vocabulary/vocabulary.def"
#undef KAVORM_RECORD
#undef KAVORM_FIELD
#undef KAVORM_END

namespace kavorm::kinds {

using Int = int;                                                  // "xsd:int", signed 32-bit value field
using ULong = unsigned int;                                       // "xsd:unsignedLong", unsigned 32-bit value field
using Double = double;                                            // "xsd:double" value field
using Status = kv_DefaultResponse;                                // embedded "DefaultResponse"
using PrivateStatus = kv_VormCommonPrivate__Response;             // embedded "VormCommonPrivate:Response"
using ByteArrayStatus = kv_VormCommonPrivate__ByteArrayResponse;  // embedded "VormCommonPrivate:ByteArrayResponse"
using ByteArray = kv_unsignedByteArray;                           // SOAP-encoded byte array held in the record
using OptionalByteArray = kv_unsignedByteArray*;                  // SOAP-encoded byte array, null when absent
using OptionalBase64 = kv_base64Binary*;                          // base64 text, null when absent
using Fixed16 = kv_unsignedByte16FixedArray;
using Fixed32 = kv_unsignedByte32FixedArray;
using OptionalFixed16Param = kv_VormCommonPrivate__unsignedByte16FixedArrayParam*;

}  // namespace kavorm::kinds

#define KAVORM_RECORD(NAME, QNAME, FORM) struct kv_##NAME {
#define KAVORM_FIELD(NAME, KIND, FIELD) kavorm::kinds::KIND FIELD;
#define KAVORM_END(NAME) \
  }                      \
  ;
#include "service/vocabulary/vocabulary.def"
#undef KAVORM_RECORD
#undef KAVORM_FIELD
#undef KAVORM_END
