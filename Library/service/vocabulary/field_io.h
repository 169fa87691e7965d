// The operations behind each field kind of the vocabulary (vocabulary.def):
// set the default, mark for multi-reference, write the child element and read
// it with the type text its reader requires. Every kind is a struct with the
// same four static functions, so that the record serializers can be expanded
// from the vocabulary list alone.
#pragma once

#include "service/encoding/reference_reading.h"
#include "service/encoding/reference_writing.h"
#include "soapH.h"

namespace kavorm::fieldio {

// A value field of one of our serializable types T: always written, required
// in strict mode. Marking registers the field's place, so that a pointer
// elsewhere to the same value makes it multi-referenced.
#define KAVORM_VALUE_KIND(KIND, SOAPNAME, TYPETEXT, MARK)                                    \
  struct KIND {                                                                              \
    using Type = kavorm::kinds::KIND;                                                        \
    static constexpr bool required = true;                                                   \
    static void setDefault(struct soap* soap, Type* p) { soap_default_##SOAPNAME(soap, p); } \
    static void mark(struct soap* soap, const Type* p) {                                     \
      soap_embedded(soap, p, SOAP_TYPE_##SOAPNAME);                                          \
      MARK(soap, p);                                                                         \
    }                                                                                        \
    static int write(struct soap* soap, const char* tag, const Type* p) {                    \
      return soap_out_##SOAPNAME(soap, tag, -1, p, "");                                      \
    }                                                                                        \
    static bool read(struct soap* soap, const char* tag, Type* p) {                          \
      return soap_in_##SOAPNAME(soap, tag, p, TYPETEXT) != nullptr;                          \
    }                                                                                        \
  };

// An optional field: a pointer to a value of T, null when the element is
// absent; never required.
#define KAVORM_OPTIONAL_KIND(KIND, SOAPNAME, TYPETEXT)                                                   \
  struct KIND {                                                                                          \
    using Type = kavorm::kinds::KIND;                                                                    \
    static constexpr bool required = false;                                                              \
    static void setDefault(struct soap*, Type* p) { *p = nullptr; }                                      \
    static void mark(struct soap* soap, const Type* p) { soap_serialize_PointerTo##SOAPNAME(soap, p); }  \
    static int write(struct soap* soap, const char* tag, const Type* p) {                                \
      return references::writeOptional(soap, tag, p, SOAP_TYPE_##SOAPNAME, soap_out_PointerTo##SOAPNAME, \
                                       soap_out_##SOAPNAME);                                             \
    }                                                                                                    \
    static bool read(struct soap* soap, const char* tag, Type* p) {                                      \
      return references::readOptional(soap, tag, p, TYPETEXT, soap_in_##SOAPNAME, SOAP_TYPE_##SOAPNAME); \
    }                                                                                                    \
  };

#define KAVORM_NO_MARK(soap, p) ((void)(soap), (void)(p))
#define KAVORM_MARK_WITH(SOAPNAME) soap_serialize_##SOAPNAME

KAVORM_VALUE_KIND(Int, xsd__int, "xsd:int", KAVORM_NO_MARK)
KAVORM_VALUE_KIND(ULong, xsd__unsignedLong, "xsd:unsignedLong", KAVORM_NO_MARK)
KAVORM_VALUE_KIND(Double, xsd__double, "xsd:double", KAVORM_NO_MARK)
KAVORM_VALUE_KIND(Status, DefaultResponse, "DefaultResponse", KAVORM_MARK_WITH(DefaultResponse))
KAVORM_VALUE_KIND(PrivateStatus, VormCommonPrivate__Response, "VormCommonPrivate:Response",
                  KAVORM_MARK_WITH(VormCommonPrivate__Response))
KAVORM_VALUE_KIND(ByteArrayStatus, VormCommonPrivate__ByteArrayResponse, "VormCommonPrivate:ByteArrayResponse",
                  KAVORM_MARK_WITH(VormCommonPrivate__ByteArrayResponse))

// A byte array held in the record. It is written in place even when a pointer
// elsewhere in the message also reaches it; such pointers refer to the copy
// that follows the operation element as an independent element.
struct ByteArray {
    using Type = kavorm::kinds::ByteArray;
    static constexpr bool required = true;
    static void setDefault(struct soap* soap, Type* p) { soap_default_unsignedByteArray(soap, p); }
    static void mark(struct soap* soap, const Type* p) {
        soap_serialize_unsignedByteArray(soap, p);
        struct soap_plist* entry = nullptr;
        soap_array_pointer_lookup(soap, p, &p->__ptr, 1, SOAP_TYPE_unsignedByteArray, &entry);
        references::markHeldAsValue(entry);
    }
    static int write(struct soap* soap, const char* tag, const Type* p) {
        struct soap_plist* entry = nullptr;
        soap_array_pointer_lookup(soap, p, &p->__ptr, 1, SOAP_TYPE_unsignedByteArray, &entry);
        if (!entry)
            return soap_out_unsignedByteArray(soap, tag, -1, p, "");
        const char mark1 = entry->mark1, mark2 = entry->mark2;
        entry->mark1 = entry->mark2 = 0;  // single: in place, without id
        int rc = soap_out_unsignedByteArray(soap, tag, -1, p, "");
        entry->mark1 = mark1;
        entry->mark2 = mark2;
        return rc;
    }
    static bool read(struct soap* soap, const char* tag, Type* p) {
        return soap_in_unsignedByteArray(soap, tag, p, "xsd:unsignedByte") != nullptr;
    }
};
KAVORM_VALUE_KIND(Fixed16, unsignedByte16FixedArray, "xsd:unsignedByte", KAVORM_NO_MARK)
KAVORM_VALUE_KIND(Fixed32, unsignedByte32FixedArray, "xsd:unsignedByte", KAVORM_NO_MARK)

KAVORM_OPTIONAL_KIND(OptionalByteArray, unsignedByteArray, "xsd:unsignedByte")
KAVORM_OPTIONAL_KIND(OptionalBase64, xsd__base64Binary, "xsd:base64Binary")
KAVORM_OPTIONAL_KIND(OptionalFixed16Param, VormCommonPrivate__unsignedByte16FixedArrayParam,
                     "VormCommonPrivate:unsignedByte16FixedArrayParam")

#undef KAVORM_VALUE_KIND
#undef KAVORM_OPTIONAL_KIND
#undef KAVORM_NO_MARK
#undef KAVORM_MARK_WITH

}  // namespace kavorm::fieldio
