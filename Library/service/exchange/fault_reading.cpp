#include "fault_reading.h"

#include "dispatch.h"
#include "envelope.h"
#include "record_reading.h"
#include "reference_reading.h"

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
            const unsigned int level = soap->level;
            detail->fault = dispatch::readElement(soap, nullptr, &detail->__type);
            if (detail->fault) {
                typed = true;
                continue;
            }
            detail->__type = 0;
            if (soap->error != SOAP_NO_TAG && !xml::leftUnread(soap, level))
                return false;  // a known element that failed inside
        }
        if (!literal && (soap->error == SOAP_TAG_MISMATCH || soap->error == SOAP_NO_TAG)) {
            soap->error = SOAP_OK;
            if (soap_inliteral(soap, "-any", &detail->__any)) {
                literal = true;
                continue;
            }
        }
        if (soap->error == SOAP_TAG_MISMATCH)
            soap->error = dispatch::skipUnrecognised(soap);
        if (soap->error == SOAP_NO_TAG)
            break;
        if (soap->error)
            return false;
    }
    return soap_element_end_in(soap, tag) == SOAP_OK;
}

template <typename T>
using FaultField = records::Field<T>;

SOAP_ENV__Code* readCode(struct soap* soap, const char* tag, SOAP_ENV__Code* a, const char* type);

// A SOAP 1.2 "SOAP-ENV:Code": its Value (a qualified name) and an optional
// Subcode, itself a Code.
// clang-format off
const FaultField<SOAP_ENV__Code> kCodeFields[] = {
    {"SOAP-ENV:Value", false,
     [](struct soap* soap, SOAP_ENV__Code* c) {
         return soap_in__QName(soap, "SOAP-ENV:Value", &c->SOAP_ENV__Value, "xsd:QName") != nullptr;
     }},
    {"SOAP-ENV:Subcode", false,
     [](struct soap* soap, SOAP_ENV__Code* c) {
         return references::readOptional(soap, "SOAP-ENV:Subcode", &c->SOAP_ENV__Subcode, "", readCode,
                                         SOAP_TYPE_SOAP_ENV__Code);
     }},
};
// clang-format on

SOAP_ENV__Code* readCode(struct soap* soap, const char* tag, SOAP_ENV__Code* a, const char*) {
    return records::readRecord(soap, tag, a, nullptr, SOAP_TYPE_SOAP_ENV__Code, soap_default_SOAP_ENV__Code,
                               kCodeFields);
}

// A SOAP 1.2 "SOAP-ENV:Reason": its Text.
// clang-format off
const FaultField<SOAP_ENV__Reason> kReasonFields[] = {
    {"SOAP-ENV:Text", false,
     [](struct soap* soap, SOAP_ENV__Reason* r) {
         return soap_in_string(soap, "SOAP-ENV:Text", &r->SOAP_ENV__Text, "xsd:string") != nullptr;
     }},
};
// clang-format on

SOAP_ENV__Reason* readReason(struct soap* soap, const char* tag, SOAP_ENV__Reason* a, const char*) {
    return records::readRecord(soap, tag, a, nullptr, SOAP_TYPE_SOAP_ENV__Reason, soap_default_SOAP_ENV__Reason,
                               kReasonFields);
}

// clang-format off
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
         return references::readOptional(soap, "SOAP-ENV:Code", &f->SOAP_ENV__Code, "", readCode,
                                         SOAP_TYPE_SOAP_ENV__Code);
     }},
    {"SOAP-ENV:Reason", false,
     [](struct soap* soap, SOAP_ENV__Fault* f) {
         return references::readOptional(soap, "SOAP-ENV:Reason", &f->SOAP_ENV__Reason, "", readReason,
                                         SOAP_TYPE_SOAP_ENV__Reason);
     }},
    {"SOAP-ENV:Node", false,
     [](struct soap* soap, SOAP_ENV__Fault* f) { return soap_in_string(soap, "SOAP-ENV:Node", &f->SOAP_ENV__Node, "xsd:string") != nullptr; }},
    {"SOAP-ENV:Role", false,
     [](struct soap* soap, SOAP_ENV__Fault* f) { return soap_in_string(soap, "SOAP-ENV:Role", &f->SOAP_ENV__Role, "xsd:string") != nullptr; }},
    {"SOAP-ENV:Detail", false,
     [](struct soap* soap, SOAP_ENV__Fault* f) { return readDetail(soap, "SOAP-ENV:Detail", &f->SOAP_ENV__Detail); }},
};
// clang-format on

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
        // No fault can be read there, whatever stopped it (the end of input
        // included): the mismatch that led here stays the code. Without a
        // fault record (its allocation failed) the read ends as out of memory.
        const char** faultCode = soap_faultcode(soap);
        if (!faultCode)
            return soap->error = SOAP_EOM;
        *faultCode = soap->version == 2 ? "SOAP-ENV:Sender" : "SOAP-ENV:Client";
        soap->error = mismatch;
        soap_set_fault(soap);
        return soap->error = mismatch;
    }
    // Codes are compared as qualified names through the reply's own
    // declarations of the prefix "SOAP-ENV"; a fault without a code compares
    // the empty code, which names no known fault (the runtime would take a
    // missing code for a match).
    const char** faultCode = soap_faultcode(soap);
    if (!faultCode)
        return soap->error = SOAP_EOM;
    const char* code = *faultCode ? *faultCode : "";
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
    if (code && !*code) {
        soap_set_fault(soap);
        code = soap_faultcode(soap);
    }
    const char* subcode = soap->version == 2 ? soap_fault_subcode(soap) : nullptr;
    const char* reason = soap_fault_string(soap);
    const char* detail = soap_fault_detail(soap);
    std::fprintf(stream, "%s%d fault: %s [%s]\n\"%s\"\nDetail: %s\n", soap->version ? "SOAP 1." : "Error ",
                 soap->version ? static_cast<int>(soap->version) : soap->error, code && *code ? *code : "",
                 subcode ? subcode : "no subcode", reason ? reason : "[no reason]", detail ? detail : "[no detail]");
}

}  // namespace kavorm::faults
