// Serializers of every record in the vocabulary (vocabulary.def), expanded
// from the list: set defaults, mark, write and read. Fields are written in
// declared order as unqualified children without xsi:type; reading goes
// through records::readRecord, which tests the record's xsi:type against the
// type text its caller gives.
#include "service/encoding/record_reading.h"
#include "service/vocabulary/field_io.h"

#define KAVORM_RECORD(NAME, QNAME, FORM)                                       \
  SOAP_FMAC1 void SOAP_FMAC2 soap_default_##NAME(struct soap* soap, NAME* a) { \
    (void)soap;                                                                \
    (void)a;
#define KAVORM_FIELD(NAME, KIND, FIELD) kavorm::fieldio::KIND::setDefault(soap, &a->FIELD);
#define KAVORM_END(NAME) }
#include "service/vocabulary/vocabulary.def"
#undef KAVORM_RECORD
#undef KAVORM_FIELD

#define KAVORM_RECORD(NAME, QNAME, FORM)                                               \
  SOAP_FMAC1 void SOAP_FMAC2 soap_serialize_##NAME(struct soap* soap, const NAME* a) { \
    (void)soap;                                                                        \
    (void)a;
#define KAVORM_FIELD(NAME, KIND, FIELD) kavorm::fieldio::KIND::mark(soap, &a->FIELD);
#include "service/vocabulary/vocabulary.def"
#undef KAVORM_RECORD
#undef KAVORM_FIELD
#undef KAVORM_END

// A record without fields is still written as a start tag followed by its end tag.
#define KAVORM_RECORD(NAME, QNAME, FORM)                                                               \
  SOAP_FMAC1 int SOAP_FMAC2 soap_out_##NAME(struct soap* soap, const char* tag, int id, const NAME* a, \
                                            const char* type) {                                        \
    if (soap_element_begin_out(soap, tag, soap_embedded_id(soap, id, a, SOAP_TYPE_##NAME), type))      \
      return soap->error;
#define KAVORM_FIELD(NAME, KIND, FIELD)                      \
  if (kavorm::fieldio::KIND::write(soap, #FIELD, &a->FIELD)) \
    return soap->error;
#define KAVORM_END(NAME)                  \
  return soap_element_end_out(soap, tag); \
  }
#include "service/vocabulary/vocabulary.def"
#undef KAVORM_RECORD
#undef KAVORM_FIELD
#undef KAVORM_END

namespace {

using kavorm::records::Field;

// Each record's fields, in declared order, closed by an entry without name
// (so that a record without fields still has a table).
#define KAVORM_RECORD(NAME, QNAME, FORM) const Field<NAME> k##NAME##Fields[] = {
#define KAVORM_FIELD(NAME, KIND, FIELD)     \
  {#FIELD, kavorm::fieldio::KIND::required, \
   [](struct soap* soap, NAME* a) { return kavorm::fieldio::KIND::read(soap, #FIELD, &a->FIELD); }},
#define KAVORM_END(NAME)      \
  { nullptr, false, nullptr } \
  }                           \
  ;
#include "service/vocabulary/vocabulary.def"
#undef KAVORM_RECORD
#undef KAVORM_FIELD
#undef KAVORM_END

}  // namespace

#define KAVORM_RECORD(NAME, QNAME, FORM)                                                                           \
  SOAP_FMAC1 NAME* SOAP_FMAC2 soap_in_##NAME(struct soap* soap, const char* tag, NAME* a, const char* type) {      \
    return kavorm::records::readRecord(soap, tag, a, type, SOAP_TYPE_##NAME, soap_default_##NAME, k##NAME##Fields, \
                                       sizeof k##NAME##Fields / sizeof k##NAME##Fields[0] - 1);                    \
  }
#define KAVORM_FIELD(NAME, KIND, FIELD)
#define KAVORM_END(NAME)
#include "service/vocabulary/vocabulary.def"
#undef KAVORM_RECORD
#undef KAVORM_FIELD
#undef KAVORM_END
