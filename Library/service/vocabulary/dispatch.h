// The element dispatch: reads an element of any registered type.
#pragma once

#include "soapH.h"

namespace kavorm::dispatch {

// Reads the next element through the dispatch. An element whose id or href
// names a target of known type is read as that type; otherwise its xsi:type,
// or its own name when it has none, is matched in this order: the base types
// ("xsd:char", "xsd:byte", "xsd:short", "xsd:int", "xsd:long", "xsd:float",
// "xsd:double", "xsd:unsignedByte", "xsd:unsignedShort", "xsd:unsignedInt",
// "xsd:unsignedLong"), the service's records, the three arrays by item type
// (only for an element with an array type), "xsd:base64Binary", "xsd:string",
// and last "xsd:QName" by the element's name. No match: SOAP_TAG_MISMATCH.
void* readElement(struct soap* soap, const char* tag, int* type);

// Reads the remaining children of the Body as independent elements until the
// Body ends. An element that the dispatch does not know fails with
// SOAP_TAG_MISMATCH. Returns 0 or the error code.
int readIndependentElements(struct soap* soap);

}  // namespace kavorm::dispatch
