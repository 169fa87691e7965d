#include "fault_reading.h"

#include "dispatch.h"
#include "envelope.h"
#include "record_reading.h"

namespace kavorm::faults {
namespace {

// A "detail" or "SOAP-ENV:Detail": its first child that the element dispatch
// knows becomes the typed value (with its type in __type), the content after
// it, or all of it when nothing is known, the literal XML text.
bool readDetail(struct soap* soap, const char* tag, SOAP_ENV__Detail** place) {
    if (xml::beginElement(soap, tag))
        return false;
    SOAP_ENV__Detail* detail = soap_new_SOAP_ENV__Detail(soap);
    if (!detail)
        return false;
    soap_default_SOAP_ENV__Detail(soap, detail);
    *place = detail;
    if (!soap->body)
        return true;
    bool typed = false, literal = false;
    for (;;) {
        soap->error = SOAP_TAG_MISMATCH;
        if (!typed) {
            detail->fault = dispatch::readElement(soap, nullptr, &detail->__type);
            if (detail->fault) {
                typed = true;
                continue;
            }
        }
        if (!literal && (soap->error == SOAP_TAG_MISMATCH || soap->error == SOAP_NO_TAG)) {
            soap->error = SOAP_OK;
            if (soap_inliteral(soap, "-any", &detail->__any)) {
                literal = true;
                continue;
            }
        }
        if (soap->error == SOAP_TAG_MISMATCH)
            soap->error = xml::skipUnrecognised(soap);
        if (soap->error == SOAP_NO_TAG)
            break;
        if (soap->error)
            return false;
    }
    return soap_element_end_in(soap, tag) == SOAP_OK;
}

template <typename T>
using FaultField = records::Field<T>;

const FaultField<SOAP_ENV__Fault> kFaultFields[] = {
    {"faultcode", false,
     [](struct soap* soap, SOAP_ENV__Fault* f) { return soap_in__QName(soap, "faultcode", &f->faultcode, "xsd:QName") != nullptr; }},
    {"faultstring", false,
     [](struct soap* soap, SOAP_ENV__Fault* f) { return soap_in_string(soap, "faultstring", &f->faultstring, "xsd:string") != nullptr; }},
    {"faultactor", false,
     [](struct soap* soap, SOAP_ENV__Fault* f) { return soap_in_string(soap, "faultactor", &f->faultactor, "xsd:string") != nullptr; }},
    {"detail", false, [](struct soap* soap, SOAP_ENV__Fault* f) { return readDetail(soap, "detail", &f->detail); }},
    {"SOAP-ENV:Code", false,
     [](struct soap* soap, SOAP_ENV__Fault* f) {
         return soap_in_PointerToSOAP_ENV__Code(soap, "SOAP-ENV:Code", &f->SOAP_ENV__Code, "") != nullptr;
     }},
    {"SOAP-ENV:Reason", false,
     [](struct soap* soap, SOAP_ENV__Fault* f) {
         return soap_in_PointerToSOAP_ENV__Reason(soap, "SOAP-ENV:Reason", &f->SOAP_ENV__Reason, "") != nullptr;
     }},
    {"SOAP-ENV:Node", false,
     [](struct soap* soap, SOAP_ENV__Fault* f) { return soap_in_string(soap, "SOAP-ENV:Node", &f->SOAP_ENV__Node, "xsd:string") != nullptr; }},
    {"SOAP-ENV:Role", false,
     [](struct soap* soap, SOAP_ENV__Fault* f) { return soap_in_string(soap, "SOAP-ENV:Role", &f->SOAP_ENV__Role, "xsd:string") != nullptr; }},
    {"SOAP-ENV:Detail", false,
     [](struct soap* soap, SOAP_ENV__Fault* f) { return readDetail(soap, "SOAP-ENV:Detail", &f->SOAP_ENV__Detail); }},
};

// Reads "SOAP-ENV:Fault" into the context's fault record: the nine fields in
// any order, each at most once, unrecognised children skipped.
bool readFault(struct soap* soap) {
    soap->fault = records::readRecord(soap, "SOAP-ENV:Fault", static_cast<SOAP_ENV__Fault*>(nullptr), nullptr,
                                      SOAP_TYPE_SOAP_ENV__Fault, soap_default_SOAP_ENV__Fault, kFaultFields);
    return soap->fault != nullptr;
}

}  // namespace

int readInPlaceOfReply(struct soap* soap, int mismatch) {
    soap->error = SOAP_OK;
    if (!readFault(soap)) {
        if (soap->error == SOAP_EOF)
            return soap->error;  // the connection ended inside the fault

        *soap_faultcode(soap) = soap->version == 2 ? "SOAP-ENV:Sender" : "SOAP-ENV:Client";
        soap->error = mismatch;
        soap_set_fault(soap);
        return soap->error = mismatch;
    }
    // Codes are compared as qualified names through the reply's own
    // declarations of the prefix "SOAP-ENV".
    const char* code = *soap_faultcode(soap);
    int result;
    if (!soap_match_tag(soap, code, "SOAP-ENV:Server") || !soap_match_tag(soap, code, "SOAP-ENV:Receiver"))
        result = SOAP_SVR_FAULT;
    else if (!soap_match_tag(soap, code, "SOAP-ENV:Client") || !soap_match_tag(soap, code, "SOAP-ENV:Sender"))
        result = SOAP_CLI_FAULT;
    else if (!soap_match_tag(soap, code, "SOAP-ENV:MustUnderstand"))
        result = SOAP_MUSTUNDERSTAND;
    else if (!soap_match_tag(soap, code, "SOAP-ENV:VersionMismatch"))
        result = SOAP_VERSIONMISMATCH;
    else
        result = SOAP_FAULT;
    soap->error = SOAP_OK;
    if (dispatch::readIndependentElements(soap) || envelope::endIn(soap))
        return soap->error;
    return soap->error = result;
}

void markConnectFailure(struct soap* soap) {
    const char** code = soap_faultcode(soap);
    if (code)
        *code = soap->version == 2 ? "SOAP-ENV:Sender" : "SOAP-ENV:Client";
}

void printReport(struct soap* soap, FILE* stream) {
    if (!soap->error)
        return;
    const char** code = soap_faultcode(soap);
    if (!*code) {
        soap_set_fault(soap);
        code = soap_faultcode(soap);
    }
    const char* subcode = soap->version == 2 ? soap_fault_subcode(soap) : nullptr;
    const char* reason = soap_fault_string(soap);
    const char* detail = soap_fault_detail(soap);
    std::fprintf(stream, "%s%d fault: %s [%s]\n\"%s\"\nDetail: %s\n", soap->version ? "SOAP 1." : "Error ",
                 soap->version ? static_cast<int>(soap->version) : soap->error, *code ? *code : "",
                 subcode ? subcode : "no subcode", reason ? reason : "[no reason]", detail ? detail : "[no detail]");
}

}  // namespace kavorm::faults
