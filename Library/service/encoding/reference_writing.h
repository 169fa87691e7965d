// Writing of a nullable reference (an optional field) in SOAP 1.1 encoding:
// data that the mark step found reached through two or more pointers is
// written once, in place at its first occurrence with its id ("_N"), and
// every later pointer to it is an element with href="#_N". (The runtime
// writes every occurrence as an href and the data once more as an
// independent element after the operation element.)
#pragma once

#include "soapH.h"

namespace kavorm::references {

// Marks the entry of a value held in a record as a value field, so that
// pointers to it keep referring to the independent copy written after the
// operation element, while the value is written in place without id. The
// entry's `dup` field, used only by the runtime's tree and graph modes, holds
// the flag.
inline void markHeldAsValue(struct soap_plist* entry) {
    if (entry)
        entry->dup = entry;
}

// Writes the pointer `value` under `tag`: `writePointer` (the runtime's form)
// for a null pointer, for data reached once, for a later occurrence, outside
// SOAP 1.1 encoding and for data also held as a value field; the first
// occurrence of data reached twice through `writeValue` with its id.
template <typename T>
int writeOptional(struct soap* soap, const char* tag, T* const* value, int typeId,
                  int (*writePointer)(struct soap*, const char*, int, T* const*, const char*),
                  int (*writeValue)(struct soap*, const char*, int, const T*, const char*)) {
    struct soap_plist* entry = nullptr;
    const bool encoded =
        soap->version == 1 && soap->encodingStyle && !(soap->mode & SOAP_XML_TREE) && soap->part != SOAP_IN_HEADER;
    if (*value && encoded)
        soap_pointer_lookup(soap, *value, typeId, &entry);
    if (!entry || entry->dup == entry)
        return writePointer(soap, tag, -1, value, "");
    // mark1 serves the counting pass, mark2 the pass that sends: 2 (reached
    // twice, not yet written in this pass), or 3 (the same, already written
    // in place in the other pass: no independent copy for it).
    const bool counting = (soap->mode & SOAP_IO_LENGTH) != 0;
    char& mark = counting ? entry->mark1 : entry->mark2;
    char& other = counting ? entry->mark2 : entry->mark1;
    if (mark != 2 && mark != 3)
        return writePointer(soap, tag, -1, value, "");
    mark = 1;  // written: later pointers refer to it
    if (other == 2)
        other = 3;
    return writeValue(soap, tag, entry->id, *value, "");
}

}  // namespace kavorm::references
