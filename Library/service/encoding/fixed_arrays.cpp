// Serializers of the fixed arrays of 16 and 32 "xsd:unsignedByte" items held
// inside the parameter records: all N items always written, the element
// carrying only xsi:type and SOAP-ENC:arrayType; on reading, positions
// honoured, the declared size and the offset ignored, items beyond N skipped.
#include "service/encoding/array_shape.h"
#include "service/encoding/item_runs.h"
#include "service/encoding/xml_reading.h"
#include "soapH.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

using namespace kavorm;

template <std::size_t N>
int writeFixed(struct soap* soap, const char* tag, const unsigned char (&items)[N], const char* arrayType) {
    if (soap_element(soap, tag, 0, "SOAP-ENC:Array") || soap_attribute(soap, "SOAP-ENC:arrayType", arrayType) ||
        soap_element_start_end_out(soap, nullptr))
        return soap->error;
    // A failed item leaves its error in the context; the other items are still written.
    if (items::canWritePlainItems(soap, SOAP_TYPE_xsd__unsignedByte)) {
        items::writePlainItems(soap, items, N);
    } else {
        for (std::size_t i = 0; i < N; ++i)
            soap_out_xsd__unsignedByte(soap, "item", -1, &items[i], "");
    }
    if (soap->error)
        return soap->error;
    return soap_element_end_out(soap, tag);
}

template <typename Fixed, std::size_t N>
Fixed* readFixed(struct soap* soap, const char* tag, Fixed* a, int typeId) {
    xml::Start start = xml::startValue(
        soap, tag, a, {typeId, false, soap_finsert},
        [](struct soap* s) { return xml::arrayTypeAdmitted(s, "xsd:unsignedByte"); },
        [](struct soap*, Fixed* value) { std::memset(value->item, 0, N); });
    if (start == xml::Start::Error)
        return nullptr;
    if (start != xml::Start::Content)
        return a;
    for (std::size_t i = 0; i < N; ++i) {
        i += items::readPlainRun(soap, a->item + i, N - i);
        if (i >= N)
            break;
        if (soap_peek_element(soap)) {
            if (soap->error != SOAP_NO_TAG)
                return nullptr;
            break;
        }
        // A position places the item by its first index alone.
        arrays::Indices position;
        if (arrays::peekedPosition(soap, position)) {
            if (position.count == 0 || position.value[0] < 0 || position.value[0] >= static_cast<std::int64_t>(N)) {
                soap->error = SOAP_IOB;
                return nullptr;
            }
            i = static_cast<std::size_t>(position.value[0]);
        }
        if (!soap_in_xsd__unsignedByte(soap, nullptr, &a->item[i], "xsd:unsignedByte"))
            return nullptr;
    }
    soap->error = SOAP_OK;
    // Items beyond N are skipped with the rest of the content. A malformed
    // end tag of a fixed array counts as an index error, not a syntax error.
    if (soap_element_end_in(soap, tag)) {
        if (soap->error == SOAP_SYNTAX_ERROR)
            soap->error = SOAP_IOB;
        return nullptr;
    }
    return a;
}

}  // namespace

#define KAVORM_FIXED_ARRAY_SERIALIZERS(NAME, N)                                                                    \
  SOAP_FMAC1 void SOAP_FMAC2 soap_default_##NAME(struct soap*, NAME* a) { std::memset(a->item, 0, N); }            \
  SOAP_FMAC1 void SOAP_FMAC2 soap_serialize_##NAME(struct soap*, const NAME*) {}                                   \
  SOAP_FMAC1 int SOAP_FMAC2 soap_out_##NAME(struct soap* soap, const char* tag, int, const NAME* a, const char*) { \
    return writeFixed(soap, tag, a->item, "xsd:unsignedByte[" #N "]");                                             \
  }                                                                                                                \
  SOAP_FMAC1 NAME* SOAP_FMAC2 soap_in_##NAME(struct soap* soap, const char* tag, NAME* a, const char*) {           \
    return readFixed<NAME, N>(soap, tag, a, SOAP_TYPE_##NAME);                                                     \
  }

KAVORM_FIXED_ARRAY_SERIALIZERS(unsignedByte16FixedArray, 16)
KAVORM_FIXED_ARRAY_SERIALIZERS(unsignedByte32FixedArray, 32)
