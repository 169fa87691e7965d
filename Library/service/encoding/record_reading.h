// Reading of a service record: the element start with its xsi:type test,
// multi-reference registration or resolution, then the children offered to
// the fields not yet read, each field taken at most once, unrecognised
// children passed to the skipping rule (dispatch::skipUnrecognised), and in
// strict mode the value fields required.
#pragma once

#include "service/encoding/xml_reading.h"
#include "service/limits.h"
#include "service/vocabulary/dispatch.h"
#include "soapH.h"

#include <cstddef>
#include <cstdint>

namespace kavorm::records {

// One field of a record: its element name, whether it is a value field
// (required in strict mode), and the reader that fills it from the next child
// (returns false with soap->error set, SOAP_TAG_MISMATCH when the child is
// not this field).
template <typename Record>
struct Field {
    const char* name;
    bool required;
    bool (*read)(struct soap* soap, Record* record);
};

// `type`: the type text the caller expects (null or empty: no test). An
// expected type without prefix (such as "DefaultResponse") is matched on the
// local name of the element's xsi:type, whatever its prefix.
// `fields`: `count` fields in declared order (at most limits::kMaxRecordFields).
template <typename Record>
Record* readRecord(struct soap* soap, const char* tag, Record* a, const char* type, int typeId,
                   void (*defaults)(struct soap*, Record*), const Field<Record>* fields, size_t count) {
    xml::Start start = xml::startValue(
        soap, tag, a, {typeId, true, soap_finsert},
        [&](struct soap* s) { return !(type && *type && *s->type && xml::matchName(s, s->type, type)); }, defaults);
    if (start == xml::Start::Error)
        return nullptr;
    if (start == xml::Start::Reference)
        return a;
    if (start == xml::Start::Empty) {
        if ((soap->mode & SOAP_XML_STRICT) && !soap->null) {
            for (size_t i = 0; i < count; ++i) {
                if (fields[i].required) {
                    soap->error = SOAP_OCCURS;
                    return nullptr;
                }
            }
        }
        return a;
    }
    std::uint64_t seen = 0;  // bit i: field i has been read
    const unsigned int level = soap->level;
    for (;;) {
        soap->error = SOAP_TAG_MISMATCH;
        for (size_t i = 0; i < count && soap->error == SOAP_TAG_MISMATCH; ++i) {
            if (seen & (std::uint64_t{1} << i))
                continue;
            if (fields[i].read(soap, a)) {
                seen |= std::uint64_t{1} << i;
                soap->error = SOAP_OK;
            } else if (soap->error == SOAP_TAG_MISMATCH && !xml::leftUnread(soap, level)) {
                return nullptr;  // the field took the child and failed inside it
            }
        }
        if (soap->error == SOAP_OK)
            continue;
        if (soap->error == SOAP_TAG_MISMATCH)
            soap->error = dispatch::skipUnrecognised(soap);
        if (soap->error == SOAP_NO_TAG)
            break;
        if (soap->error)
            return nullptr;
    }
    if (xml::endElement(soap, tag))
        return nullptr;
    if (soap->mode & SOAP_XML_STRICT) {
        for (size_t i = 0; i < count; ++i) {
            if (fields[i].required && !(seen & (std::uint64_t{1} << i))) {
                soap->error = SOAP_OCCURS;
                return nullptr;
            }
        }
    }
    return a;
}

template <typename Record, size_t N>
Record* readRecord(struct soap* soap, const char* tag, Record* a, const char* type, int typeId,
                   void (*defaults)(struct soap*, Record*), const Field<Record> (&fields)[N]) {
    static_assert(N <= limits::kMaxRecordFields, "a record has at most 64 fields");
    return readRecord(soap, tag, a, type, typeId, defaults, fields, N);
}

}  // namespace kavorm::records
