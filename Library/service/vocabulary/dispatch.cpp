/*
 * Chooses a reader for the next XML element and passes over elements that nobody asked for.
 * readElement peeks at the element, then tries in turn the type already recorded for its id or
 * href, the base types, the service records, arrays and a few remaining names. skipUnrecognised
 * uses it to keep elements that carry an id, and readIndependentElements repeats it until no
 * element is left. Results travel as a pointer plus soap->error, and an element left unread can
 * still be tried by another reader or skipped.
 */
#include "service/vocabulary/dispatch.h"

#include "service/encoding/xml_reading.h"
#include "service/exchange/fault_reading.h"
#include "service/plugins/start_tags.h"

#include <cstring>

namespace kavorm::dispatch {
namespace {

bool isServiceType(struct soap* soap, const char* name) {
    // The expected names stop at the colon, so this asks about the namespace and not about a
    // particular record.
    return xml::matchName(soap, name, "VormCommon:") == SOAP_OK ||
           xml::matchName(soap, name, "VormCommonPrivate:") == SOAP_OK ||
           xml::matchName(soap, name, "VormPrivate:") == SOAP_OK;
}

bool is(struct soap* soap, const char* name, const char* expected) {
    return xml::matchName(soap, name, expected) == SOAP_OK;
}

// The base types, in the order the dispatch tries them.
struct BaseType {
    const char* name;
    // Not unique among the rows: a value named xsd:char is reported as SOAP_TYPE_xsd__byte too.
    int typeId;
    void* (*read)(struct soap*, const char* tag);
};

// clang-format off
const BaseType kBaseTypes[] = {
    {"xsd:char", SOAP_TYPE_xsd__byte, [](soap* s, const char* tag) -> void* { return soap_in_xsd__byte(s, tag, nullptr, "xsd:char"); }},
    {"xsd:byte", SOAP_TYPE_xsd__byte, [](soap* s, const char* tag) -> void* { return soap_in_xsd__byte(s, tag, nullptr, nullptr); }},
    {"xsd:short", SOAP_TYPE_xsd__short, [](soap* s, const char* tag) -> void* { return soap_in_xsd__short(s, tag, nullptr, nullptr); }},
    {"xsd:int", SOAP_TYPE_xsd__int, [](soap* s, const char* tag) -> void* { return soap_in_xsd__int(s, tag, nullptr, nullptr); }},
    {"xsd:long", SOAP_TYPE_xsd__long, [](soap* s, const char* tag) -> void* { return soap_in_xsd__long(s, tag, nullptr, nullptr); }},
    {"xsd:float", SOAP_TYPE_xsd__float, [](soap* s, const char* tag) -> void* { return soap_in_xsd__float(s, tag, nullptr, nullptr); }},
    {"xsd:double", SOAP_TYPE_xsd__double, [](soap* s, const char* tag) -> void* { return soap_in_xsd__double(s, tag, nullptr, nullptr); }},
    {"xsd:unsignedByte", SOAP_TYPE_xsd__unsignedByte,
     [](soap* s, const char* tag) -> void* { return soap_in_xsd__unsignedByte(s, tag, nullptr, nullptr); }},
    {"xsd:unsignedShort", SOAP_TYPE_xsd__unsignedShort,
     [](soap* s, const char* tag) -> void* { return soap_in_xsd__unsignedShort(s, tag, nullptr, nullptr); }},
    {"xsd:unsignedInt", SOAP_TYPE_xsd__unsignedInt,
     [](soap* s, const char* tag) -> void* { return soap_in_xsd__unsignedInt(s, tag, nullptr, nullptr); }},
    {"xsd:unsignedLong", SOAP_TYPE_xsd__unsignedLong,
     [](soap* s, const char* tag) -> void* { return soap_in_xsd__unsignedLong(s, tag, nullptr, nullptr); }},
};
// clang-format on

}  // namespace

// Success is told by the pointer, not by *type: a reader that fails may leave *type set to the
// type it tried.
void* readElement(struct soap* soap, const char* tag, int* type) {
    *type = 0;
    if (soap_peek_element(soap))
        return nullptr;
    // Zero when the element has no id, or when no type is recorded for that id yet.
    const int known = *soap->id ? soap_lookup_type(soap, soap->id) : 0;
    // A recorded type goes before any name, since whoever referred to the id has already settled
    // what it must be.
    if (known || (*soap->href && soap_lookup_type(soap, soap->href))) {
        // A fault record or a Code (a target some Code referred to) is read
        // by our readers, which read Subcodes in a loop; the generated ones
        // call themselves for each.
        bool taken = false;
        void* part = faults::readKnownPart(soap, tag, known, taken);
        if (taken) {
            *type = part ? known : 0;
            return part;
        }
        return soap_getelement(soap, tag, type);  // the generated dispatch reads by the known type
    }

    // An explicit type goes before the tag: <item xsi:type="xsd:int">5</item> and a bare
    // <xsd:int>5</xsd:int> both reach the xsd:int row.
    const char* t = *soap->type ? soap->type : soap->tag;
    for (const BaseType& base : kBaseTypes) {
        if (is(soap, t, base.name)) {
            *type = base.typeId;
            return base.read(soap, tag);
        }
    }
    if (std::strcmp(xml::localName(t), "DefaultResponse") == 0) {
        // The one record whose type text has no prefix: any prefix names it.
        *type = SOAP_TYPE_DefaultResponse;
        return soap_in_DefaultResponse(soap, tag, nullptr, nullptr);
    }
    if (isServiceType(soap, t)) {
        // The generated dispatch knows every record of the service definition;
        // a name it does not know leaves the element unread for the rest of
        // the order, a record that it read and that failed ends the read.
        unsigned int level = soap->level;
        // The level is saved before this call so that leftUnread can tell a name that was not
        // known from a record that was entered and then failed.
        void* p = soap_getelement(soap, tag, type);
        if (p || !xml::leftUnread(soap, level))
            return p;
        *type = 0;
        // The error of the failed try is cleared so that the tries below start without it.
        soap->error = SOAP_OK;
    }
    // An array of another item type is not refused here; it goes on to the name tests below.
    if (*soap->arrayType) {
        if (is(soap, soap->arrayType, "xsd:unsignedByte")) {
            *type = SOAP_TYPE_unsignedByteArray;
            return soap_in_unsignedByteArray(soap, tag, nullptr, nullptr);
        }
        if (is(soap, soap->arrayType, "xsd:unsignedLong")) {
            *type = SOAP_TYPE_unsignedLongArray;
            return soap_in_unsignedLongArray(soap, tag, nullptr, nullptr);
        }
        if (is(soap, soap->arrayType, "xsd:unsignedShort")) {
            *type = SOAP_TYPE_unsignedShortArray;
            return soap_in_unsignedShortArray(soap, tag, nullptr, nullptr);
        }
    }
    if (is(soap, t, "xsd:base64Binary")) {
        *type = SOAP_TYPE_xsd__base64Binary;
        return soap_in_xsd__base64Binary(soap, tag, nullptr, nullptr);
    }
    if (is(soap, t, "xsd:string")) {
        *type = SOAP_TYPE_string;
        return soap_in_string(soap, tag, nullptr, nullptr);
    }
    // Compares the tag itself, not t, so an element whose explicit type matched nothing above can
    // still be read by its tag.
    if (is(soap, soap->tag, "xsd:QName")) {
        *type = SOAP_TYPE__QName;
        return soap_in__QName(soap, tag, nullptr, nullptr);
    }
    soap->error = SOAP_TAG_MISMATCH;
    return nullptr;
}

// Returns SOAP_OK once the element has been read or passed over, otherwise the error, which is
// also left in soap->error.
int skipUnrecognised(struct soap* soap) {
    soap->error = SOAP_OK;
    if (soap_peek_element(soap))
        return soap->error;
    // An element marked mustUnderstand may not be dropped silently unless soap->other is set.
    if (soap->mustUnderstand && !soap->other)
        return soap->error = SOAP_MUSTUNDERSTAND;
    // Strict mode refuses unknown elements outside the header; names in the SOAP envelope's
    // namespace are refused in every mode.
    if (((soap->mode & SOAP_XML_STRICT) && soap->part != SOAP_IN_HEADER) ||
        xml::matchName(soap, soap->tag, "SOAP-ENV:") == SOAP_OK)
        return soap->error = SOAP_TAG_MISMATCH;
    // An element with an id may be the target of a reference elsewhere, so it is read if possible;
    // skipping it would lose the value.
    if (*soap->id) {
        unsigned int level = soap->level;
        int type = 0;
        if (!starts::enterSkippedTarget(soap))
            return soap->error;
        const void* read = readElement(soap, nullptr, &type);
        // Called before the result is looked at, so that every successful enterSkippedTarget is
        // matched on all the paths below.
        starts::leaveSkippedTarget(soap);
        if (read)
            return soap->error = SOAP_OK;
        // A read that failed partway has used up some of the element, so it cannot be skipped as a
        // whole and the error stands.
        if (!xml::leftUnread(soap, level))
            return soap->error;
    }
    // Clearing peeked consumes the start tag. An element without content ends there; otherwise
    // soap_ignore passes over what it holds.
    soap->peeked = 0;
    soap->error = SOAP_OK;
    if (soap->body && soap_ignore(soap))
        return soap->error;
    return SOAP_OK;
}

int readIndependentElements(struct soap* soap) {
    for (;;) {
        int type = 0;
        // The pointers are dropped: the elements are read for what their readers record in the
        // context.
        if (!readElement(soap, nullptr, &type)) {
            // Finding no further start tag is the normal end; any other error, an unknown
            // element's mismatch included, goes to the caller.
            if (soap->error == SOAP_NO_TAG)
                return soap->error = SOAP_OK;
            return soap->error;
        }
    }
}

}  // namespace kavorm::dispatch
