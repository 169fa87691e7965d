/*
 * Expands the vocabulary list into a table of records once, then answers lookups on it by name,
 * type id or field kind. The table is not changed after it is built, so the Record pointers handed
 * out stay valid while the program runs. A field kind leads through embedded() to the record it
 * holds, which lets callers descend into nested records. A table entry becomes a live object
 * through create(), in memory of the gSOAP context.
 */
#include "record_catalogue.h"

#include <cstring>

namespace kavorm::catalogue {
namespace {

bool endsWith(const std::string& text, const char* end) {
    const std::size_t n = std::strlen(end);
    return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
}

std::vector<Record> expandList() {
    std::vector<Record> list;
// The lambdas capture nothing and so convert to plain function pointers: they give the typed gSOAP
// functions of every record one common signature over void pointers. The field list starts empty
// and is filled by the field lines.
#define KAVORM_RECORD(NAME, QNAME, FORM)                                                                         \
  list.push_back(                                                                                                \
      Record{#NAME,                                                                                              \
             QNAME,                                                                                              \
             SOAP_TYPE_##NAME,                                                                                   \
             sizeof(NAME),                                                                                       \
             {},                                                                                                 \
             [](struct soap* soap, void* a) { soap_default_##NAME(soap, static_cast<NAME*>(a)); },               \
             [](struct soap* soap, const void* a) { soap_serialize_##NAME(soap, static_cast<const NAME*>(a)); }, \
             [](struct soap* soap, const char* tag, int id, const void* a, const char* type) {                   \
             return soap_out_##NAME(soap, tag, id, static_cast<const NAME*>(a), type);                           \
             }});
// Adds to the record pushed last, so a record's field lines must directly follow its own line in
// the list.
#define KAVORM_FIELD(NAME, KIND, FIELD) list.back().fields.push_back(Field{#FIELD, Kind::KIND, offsetof(NAME, FIELD)});
#define KAVORM_END(NAME)
#include "service/vocabulary/vocabulary.def"
#undef KAVORM_RECORD
#undef KAVORM_FIELD
#undef KAVORM_END
    return list;
}

}  // namespace

// Cuts after the first colon; a name without one is returned whole.
std::string Record::localName() const {
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

// Decided by the ending of the local name alone: a new record with any other ending counts as a
// request and appears in requests().
bool Record::isRequest() const {
    const std::string local = localName();
    return !endsWith(local, "Response") && !endsWith(local, "FixedArrayParam");
}

// Compares whole names, case included. The result points into this record's own field vector and
// is valid no longer than that.
const Field* Record::field(const std::string& fieldName) const {
    for (const Field& f : fields)
        if (fieldName == f.name)
            return &f;
    return nullptr;
}

// Built on the first call; the language makes this initialisation safe when several threads arrive
// together.
const std::vector<Record>& records() {
    static const std::vector<Record> list = expandList();
    return list;
}

std::vector<const Record*> requests() {
    std::vector<const Record*> list;
    for (const Record& r : records())
        if (r.isRequest())
            list.push_back(&r);
    return list;
}

// A qualified match ends the search at once, while a local match has to wait for the end of the
// list in case a second one turns up. Records that are not requests are skipped before the
// comparison, so with requestsOnly they cannot make a local name ambiguous.
const Record* find(const std::string& name, bool requestsOnly) {
    const Record* found = nullptr;
    for (const Record& r : records()) {
        if (requestsOnly && !r.isRequest())
            continue;
        if (name == r.name)
            return &r;
        if (name.find(':') == std::string::npos && name == r.localName()) {
            if (found)
                return nullptr;  // ambiguous without its prefix
            found = &r;
        }
    }
    return found;
}

const Record* byType(int type) {
    for (const Record& r : records())
        if (r.type == type)
            return &r;
    return nullptr;
}

// The null result also serves as the test for whether a kind holds a record at all.
const Record* embedded(Kind kind) {
    switch (kind) {
    case Kind::Status: return byType(SOAP_TYPE_DefaultResponse);
    case Kind::PrivateStatus: return byType(SOAP_TYPE_VormCommonPrivate__Response);
    case Kind::ByteArrayStatus: return byType(SOAP_TYPE_VormCommonPrivate__ByteArrayResponse);
    case Kind::OptionalFixed16Param: return byType(SOAP_TYPE_VormCommonPrivate__unsignedByte16FixedArrayParam);
    default: return nullptr;
    }
}

// The three status kinds share one name here, although typeName tells them apart. The cases cover
// the whole enumeration, so the last return is reached just by a value outside it.
const char* kindName(Kind kind) {
    switch (kind) {
    case Kind::Int: return "int";
    case Kind::ULong: return "ulong";
    case Kind::Double: return "double";
    case Kind::Status:
    case Kind::PrivateStatus:
    case Kind::ByteArrayStatus: return "status";
    case Kind::ByteArray: return "byte array";
    case Kind::OptionalByteArray: return "byte array, optional";
    case Kind::OptionalBase64: return "base64, optional";
    case Kind::Fixed16: return "16 bytes";
    case Kind::Fixed32: return "32 bytes";
    case Kind::OptionalFixed16Param: return "16 bytes, optional";
    }
    return "?";
}

std::string typeName(Kind kind) {
    switch (kind) {
    case Kind::Int: return "xsd:int";
    case Kind::ULong: return "xsd:unsignedLong";
    case Kind::Double: return "xsd:double";
    case Kind::ByteArray:
    case Kind::OptionalByteArray: return "xsd:unsignedByte[]";
    case Kind::OptionalBase64: return "xsd:base64Binary";
    case Kind::Fixed16: return "xsd:unsignedByte[16]";
    case Kind::Fixed32: return "xsd:unsignedByte[32]";
    // Record kinds carry the qualified name of the record they hold.
    case Kind::Status:
    case Kind::PrivateStatus:
    case Kind::ByteArrayStatus:
    case Kind::OptionalFixed16Param: return embedded(kind)->name;
    }
    return "?";
}

// The memory belongs to the gSOAP context and goes with it, so the caller must not free it. It
// comes uninitialised, hence the defaults; null means that memory ran out.
void* create(struct soap* soap, const Record& record) {
    void* p = soap_malloc(soap, record.size);
    if (p)
        record.setDefault(soap, p);
    return p;
}

}  // namespace kavorm::catalogue
