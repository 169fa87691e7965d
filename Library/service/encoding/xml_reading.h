// Reading primitives shared by our serializers: name matching by namespace
// row, the start of an element, the text content of a simple element and the
// xsi:type test of base types.
#pragma once

#include "service/limits.h"
#include "soapH.h"

#include <string>

namespace kavorm::xml {

// Matches the element name `actual` (as read, with its prefix) against the
// expected name. An expected name with a prefix ("VormCommonPrivate:Response",
// or "SOAP-ENV:" for any element of that row) matches when the local parts are
// equal and the element's prefix, or the default namespace for an unprefixed
// element, is bound to the table row of that prefix; an expected name without
// prefix matches on the local part alone. Returns 0, SOAP_TAG_MISMATCH, or
// SOAP_SYNTAX_ERROR for an undeclared prefix (or a missing default namespace).
int matchName(struct soap* soap, const char* actual, const char* expected);

// Begins the next element, which must match `tag` (null or empty: any name).
// Leaves soap->error 0 or the reason; on a mismatch the element stays peeked
// for the next reader.
int beginElement(struct soap* soap, const char* tag);

// The text content up to the next tag, white space (codes 1 to 32) trimmed at
// both ends, its first limits::kMaxNameLength characters kept. An element without
// content (an empty-element tag) gives the empty text. Returns 0 or an error.
int readText(struct soap* soap, std::string& text);

// Local part of a qualified name.
const char* localName(const char* qname);

// Whether the element's xsi:type (soap->type) admits a reader of `expected`:
// no type, the expected name itself (by matchName), or one of the local names
// in the null-terminated list, with any prefix.
bool typeAdmitted(struct soap* soap, const char* expected, const char* const* localNames);

// Passes over the next element, which no reader took (the runtime's rule for
// unrecognised elements). Clears the error first: the runtime reports the end
// of input as the error already pending, which must not hide it.
int skipUnrecognised(struct soap* soap);

// Registers the element's id (when it has one) for the value at `p`, or a new
// value of `size` bytes when `p` is null; returns the value's place, or null
// with soap->error set (a duplicate id, a target of another type). The id is
// handed over as a copy, since the runtime writes it back into soap->id.
void* enterId(struct soap* soap, void* p, int type, size_t size);

}  // namespace kavorm::xml
