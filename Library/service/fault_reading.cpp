/*
 * Turns a reply that lacks the expected element into a result code and a filled fault record, and
 * writes that record as text. The functions share the context's fault record and soap->error, so
 * the order in which these are set matters.
 */
#include "fault_reading.h"

#include "dispatch.h"
#include "envelope.h"

namespace kavorm::faults {

int readInPlaceOfReply(struct soap* soap, int mismatch) {
    soap->error = SOAP_OK;
    if (soap_getfault(soap)) {
        *soap_faultcode(soap) = soap->version == 2 ? "SOAP-ENV:Sender" : "SOAP-ENV:Client";
        // soap_set_fault chooses its text by soap->error, so the mismatch goes back first; the
        // code set above is kept.
        soap->error = mismatch;
        soap_set_fault(soap);
        return soap->error = mismatch;
    }
    // Codes are compared as qualified names through the reply's own
    // declarations of the prefix "SOAP-ENV".
    const char* code = *soap_faultcode(soap);
    // Held aside because reading the rest of the message uses soap->error; a failure there
    // replaces the fault's own result.
    int result;
    // soap_match_tag returns 0 on a match, hence the negations.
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
        // Fetched again now that soap_set_fault has filled the record.
        code = soap_faultcode(soap);
    }
    const char* subcode = soap->version == 2 ? soap_fault_subcode(soap) : nullptr;
    const char* reason = soap_fault_string(soap);
    const char* detail = soap_fault_detail(soap);
    // Version 1 begins "SOAP 1.1 fault:"; version 0 with error 12 begins "Error 12 fault:".
    std::fprintf(stream, "%s%d fault: %s [%s]\n\"%s\"\nDetail: %s\n", soap->version ? "SOAP 1." : "Error ",
                 soap->version ? static_cast<int>(soap->version) : soap->error, *code ? *code : "",
                 subcode ? subcode : "no subcode", reason ? reason : "[no reason]", detail ? detail : "[no detail]");
}

}  // namespace kavorm::faults
