// Serializers of the two records of the configuration-value reply,
// "VormCommonPrivate:Response" and "VormCommonPrivate:ByteArrayResponse".
#include "record_reading.h"

namespace {

using kavorm::records::Field;

// Each row pairs an element name with the reader of that member, and readRecord takes the table as
// its last argument. The names must equal the tags that soap_out_VormCommonPrivate__Response
// writes, or a written record would not read back. The record reader marks the fields read in a
// 64-bit set, so a table can have at most 64 rows.
const Field<VormCommonPrivate__Response> kResponseFields[] = {
    {"iReturnValue", true,
     [](struct soap* soap, VormCommonPrivate__Response* a) {
         // The reader gives null when it cannot read the element; the comparison turns that into
         // false and leaves soap->error as the reader set it.
         return soap_in_xsd__int(soap, "iReturnValue", &a->iReturnValue, "xsd:int") != nullptr;
     }},
    {"syserrno", true,
     [](struct soap* soap, VormCommonPrivate__Response* a) {
         return soap_in_xsd__int(soap, "syserrno", &a->syserrno, "xsd:int") != nullptr;
     }},
};

const Field<VormCommonPrivate__ByteArrayResponse> kByteArrayResponseFields[] = {
    {"sResponse", true,
     [](struct soap* soap, VormCommonPrivate__ByteArrayResponse* a) {
         // This goes through the inner record's own table, so reading one reply runs readRecord a
         // second time inside the first.
         return soap_in_VormCommonPrivate__Response(soap, "sResponse", &a->sResponse, "VormCommonPrivate:Response") !=
                nullptr;
     }},
    {"sArray", true,
     [](struct soap* soap, VormCommonPrivate__ByteArrayResponse* a) {
         return soap_in_unsignedByteArray(soap, "sArray", &a->sArray, "xsd:unsignedByte") != nullptr;
     }},
};

}  // namespace

// readReplyMessage sets the defaults before it receives anything, so a reply that fails before its
// Body still holds these zeros.
SOAP_FMAC1 void SOAP_FMAC2 soap_default_VormCommonPrivate__Response(struct soap*, VormCommonPrivate__Response* a) {
    a->iReturnValue = 0;
    a->syserrno = 0;
}

// Empty because two plain integers point to nothing that could be shared; the outer record's pass
// still calls it.
SOAP_FMAC1 void SOAP_FMAC2 soap_serialize_VormCommonPrivate__Response(struct soap*, const VormCommonPrivate__Response*) {}

SOAP_FMAC1 int SOAP_FMAC2 soap_out_VormCommonPrivate__Response(struct soap* soap, const char* tag, int id,
                                                              const VormCommonPrivate__Response* a, const char* type) {
    // The chain stops at the first write that fails. The members get id -1, which is no id of
    // their own, and an empty type, so no xsi:type is written for them.
    if (soap_element_begin_out(soap, tag, soap_embedded_id(soap, id, a, SOAP_TYPE_VormCommonPrivate__Response), type) ||
        soap_out_xsd__int(soap, "iReturnValue", -1, &a->iReturnValue, "") ||
        soap_out_xsd__int(soap, "syserrno", -1, &a->syserrno, ""))
        return soap->error;
    return soap_element_end_out(soap, tag);
}

SOAP_FMAC1 VormCommonPrivate__Response* SOAP_FMAC2 soap_in_VormCommonPrivate__Response(
    struct soap* soap, const char* tag, VormCommonPrivate__Response* a, const char* type) {
    return kavorm::records::readRecord(soap, tag, a, type, SOAP_TYPE_VormCommonPrivate__Response,
                                       soap_default_VormCommonPrivate__Response, kResponseFields);
}

SOAP_FMAC1 void SOAP_FMAC2 soap_default_VormCommonPrivate__ByteArrayResponse(struct soap* soap,
                                                                           VormCommonPrivate__ByteArrayResponse* a) {
    soap_default_VormCommonPrivate__Response(soap, &a->sResponse);
    soap_default_unsignedByteArray(soap, &a->sArray);
}

SOAP_FMAC1 void SOAP_FMAC2 soap_serialize_VormCommonPrivate__ByteArrayResponse(
    struct soap* soap, const VormCommonPrivate__ByteArrayResponse* a) {
    // Both members lie inside the outer record, not behind pointers, so each is marked as embedded
    // before its own contents are walked.
    soap_embedded(soap, &a->sResponse, SOAP_TYPE_VormCommonPrivate__Response);
    soap_serialize_VormCommonPrivate__Response(soap, &a->sResponse);
    soap_embedded(soap, &a->sArray, SOAP_TYPE_unsignedByteArray);
    soap_serialize_unsignedByteArray(soap, &a->sArray);
}

SOAP_FMAC1 int SOAP_FMAC2 soap_out_VormCommonPrivate__ByteArrayResponse(struct soap* soap, const char* tag, int id,
                                                                       const VormCommonPrivate__ByteArrayResponse* a,
                                                                       const char* type) {
    if (soap_element_begin_out(soap, tag,
                               soap_embedded_id(soap, id, a, SOAP_TYPE_VormCommonPrivate__ByteArrayResponse), type) ||
        soap_out_VormCommonPrivate__Response(soap, "sResponse", -1, &a->sResponse, "") ||
        soap_out_unsignedByteArray(soap, "sArray", -1, &a->sArray, ""))
        return soap->error;
    return soap_element_end_out(soap, tag);
}

SOAP_FMAC1 VormCommonPrivate__ByteArrayResponse* SOAP_FMAC2 soap_in_VormCommonPrivate__ByteArrayResponse(
    struct soap* soap, const char* tag, VormCommonPrivate__ByteArrayResponse* a, const char* type) {
    // On null, readReplyMessage looks at soap->error and the level: a tag mismatch at the Body's
    // own level sends it on to the fault reader. How this read fails therefore decides whether a
    // Fault is recognised.
    return kavorm::records::readRecord(soap, tag, a, type, SOAP_TYPE_VormCommonPrivate__ByteArrayResponse,
                                       soap_default_VormCommonPrivate__ByteArrayResponse, kByteArrayResponseFields);
}
