// The service vocabulary (vocabulary.def) as data, for the tools: every
// record with its qualified name, its fields and their kinds, and its
// serializers, so that a request can be built and a reply shown by name.
#pragma once

#include "soapH.h"

#include <cstddef>
#include <string>
#include <vector>

namespace kavorm::catalogue {

// The field kinds of the vocabulary list (field_io.h).
enum class Kind {
    Int,
    ULong,
    Double,
    Status,
    PrivateStatus,
    ByteArrayStatus,
    ByteArray,
    OptionalByteArray,
    OptionalBase64,
    Fixed16,
    Fixed32,
    OptionalFixed16Param,
};

struct Field {
    const char* name;
    Kind kind;
    std::size_t offset;  // of the member in the record
};

struct Record {
    const char* binding;  // "VormCommon__GetTime"
    const char* name;     // "VormCommon:GetTime"
    int type;             // SOAP_TYPE_...
    std::size_t size;
    std::vector<Field> fields;
    void (*setDefault)(struct soap*, void*);
    void (*mark)(struct soap*, const void*);
    int (*write)(struct soap*, const char* tag, int id, const void* record, const char* type);

    // "GetTime" for "VormCommon:GetTime".
    std::string localName() const;
    // A request of the module's service: every record but the replies (a
    // local name ending in "Response") and the parameter records (ending in
    // "FixedArrayParam").
    bool isRequest() const;
    const Field* field(const std::string& fieldName) const;
};

// Every record, in the order of the list.
const std::vector<Record>& records();

// The requests, in the order of the list.
std::vector<const Record*> requests();

// The record of this qualified name, or of this local name where only one
// record bears it (`requestsOnly`: among the requests); null when there is
// none or the local name is ambiguous.
const Record* find(const std::string& name, bool requestsOnly = false);

// The record of a SOAP_TYPE_ id; null for other types.
const Record* byType(int type);

// The record held by a field of an embedded or referenced record kind
// (Status, PrivateStatus, ByteArrayStatus, OptionalFixed16Param); null for
// the other kinds.
const Record* embedded(Kind kind);

// The kind as the tools name it ("ulong", "int", "double", "status",
// "byte array", "base64", ...) and the XML type its element carries.
const char* kindName(Kind kind);
std::string typeName(Kind kind);

// A new record of this type in the context's memory, set to its defaults.
void* create(struct soap* soap, const Record& record);

}  // namespace kavorm::catalogue
