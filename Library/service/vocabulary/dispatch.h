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
// and last "xsd:QName" by the element's name. No match: SOAP_TAG_MISMATCH,
// with the element left unread for the next reader (xml::leftUnread); a
// reader that took the element and failed keeps its own error.
void* readElement(struct soap* soap, const char* tag, int* type);

// Passes over the next element, which no reader took: one marked
// must-understand and not addressed to another actor fails with
// SOAP_MUSTUNDERSTAND; one of the envelope namespace is not skipped
// (SOAP_TAG_MISMATCH); one that carries an id is read through the dispatch,
// so that references to it resolve, and its reader's error is kept; any other
// one, and an id'd one the dispatch does not know, is skipped with all its
// content. Clears the error first: the runtime reports the end of input as
// the error already pending, which must not hide it. Returns 0, SOAP_NO_TAG
// when the content ends, or the error.
int skipUnrecognised(struct soap* soap);

// Reads the remaining children of the Body as independent elements until the
// Body ends. An element that the dispatch does not know fails with
// SOAP_TAG_MISMATCH. Returns 0 or the error code.
int readIndependentElements(struct soap* soap);

}  // namespace kavorm::dispatch
