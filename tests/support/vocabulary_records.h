// Every record of the vocabulary list (vocabulary.def) as the tests name it:
// its qualified name and its type in the element dispatch, expanded from the
// list itself, so that the tests read and write what the list says rather
// than a copy of it.
#pragma once

#include "soapH.h"

namespace kavorm::test::vocabulary {

struct Record {
    const char* qname;  // the list's qualified-name column
    int typeId;         // SOAP_TYPE_<binding name>
};

namespace records {

#define KAVORM_RECORD(NAME, QNAME, FORM) inline constexpr Record NAME{QNAME, SOAP_TYPE_##NAME};
#define KAVORM_FIELD(NAME, KIND, FIELD)
#define KAVORM_END(NAME)
#include "service/vocabulary/vocabulary.def"
#undef KAVORM_RECORD

// All of them, in the list's order.
#define KAVORM_RECORD(NAME, QNAME, FORM) NAME,
inline constexpr Record kAll[] = {
#include "service/vocabulary/vocabulary.def"
};
#undef KAVORM_RECORD
#undef KAVORM_FIELD
#undef KAVORM_END

}  // namespace records
}  // namespace kavorm::test::vocabulary
