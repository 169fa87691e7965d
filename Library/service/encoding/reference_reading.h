// Reading of a nullable reference (an optional field, or the reference form
// of a record): a nil element leaves it null, an href is resolved through the
// multi-reference table (one without "#" names no target and fails the
// message at its end), anything else is read by the value's own reader.
#pragma once

#include "service/encoding/xml_reading.h"
#include "service/plugins/start_tags.h"
#include "soapH.h"

namespace kavorm::references {

// Reads the element `tag` into `*p`. `type`: the type text handed to the
// value's reader. Returns false with soap->error set (SOAP_TAG_MISMATCH when
// the next element is not `tag`).
template <typename T>
bool readOptional(struct soap* soap, const char* tag, T** p, const char* type,
                  T* (*readValue)(struct soap*, const char*, T*, const char*), int typeId) {
    if (xml::beginElement(soap, tag))
        return false;
    *p = nullptr;
    if (!soap->null && !*soap->href) {
        soap_revert(soap);
        T* value = readValue(soap, tag, nullptr, type);
        if (!value)
            return false;
        *p = value;
        return true;
    }
    if (*soap->href == '#') {
        if (!soap_id_lookup(soap, soap->href, reinterpret_cast<void**>(p), typeId, sizeof(T), 0, nullptr))
            return false;
    } else if (*soap->href) {
        starts::noteUnresolvable(soap);  // a name without "#" that no id defines: the field stays null
    }
    return !(soap->body && xml::endElement(soap, tag));
}

}  // namespace kavorm::references
