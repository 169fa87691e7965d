#include "service/exchange/fault_reading.h"

#include "service/encoding/record_reading.h"
#include "service/encoding/reference_reading.h"
#include "service/exchange/envelope.h"
#include "service/plugins/start_tags.h"
#include "service/vocabulary/dispatch.h"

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

// A SOAP 1.2 "SOAP-ENV:Code": its Value (a qualified name) and an optional
// Subcode, itself a Code, each at most once, in any order, other children
// skipped. Subcodes nest as deep as the reply nests them: they are read in a
// loop over a chain of the Codes open, never by a call per level.

// A Code being read: the record, which of its two fields were read, its
// content's level, and the Code whose Subcode it is.
struct OpenCode {
    SOAP_ENV__Code* code;
    OpenCode* outer;
    unsigned int level;
    bool valueRead;
    bool subcodeRead;
};

enum class CodeStart { Content, Done, Failed };

// Starts the Code element `tag` for the field `*place`: a nil element leaves
// it null, an href refers to a Code defined elsewhere (one without "#" to
// none), anything else is a Code of its own, whose content is next
// (Content) unless its start tag ended it (Done).
CodeStart startCode(struct soap* soap, const char* tag, SOAP_ENV__Code** place) {
    if (xml::beginElement(soap, tag))
        return CodeStart::Failed;
    *place = nullptr;
    if (soap->null || *soap->href) {
        if (*soap->href == '#') {
            if (!soap_id_lookup(soap, soap->href, reinterpret_cast<void**>(place), SOAP_TYPE_SOAP_ENV__Code,
                                sizeof(SOAP_ENV__Code), 0, nullptr))
                return CodeStart::Failed;
        } else if (*soap->href) {
            starts::noteUnresolvable(soap);
        }
        return soap->body && soap_element_end_in(soap, tag) ? CodeStart::Failed : CodeStart::Done;
    }
    soap_revert(soap);
    SOAP_ENV__Code* code = nullptr;
    const xml::Start start = xml::startValue(
        soap, tag, code, {SOAP_TYPE_SOAP_ENV__Code, true, soap_finsert}, [](struct soap*) { return true; },
        soap_default_SOAP_ENV__Code);
    if (start == xml::Start::Error)
        return CodeStart::Failed;
    *place = code;
    return start == xml::Start::Content ? CodeStart::Content : CodeStart::Done;
}

OpenCode* openCode(struct soap* soap, SOAP_ENV__Code* code, OpenCode* outer) {
    auto* open = static_cast<OpenCode*>(soap_malloc(soap, sizeof(OpenCode)));
    if (!open)
        return nullptr;
    *open = OpenCode{code, outer, soap->level, false, false};
    return open;
}

// Reads the Code element `tag` with all its Subcodes into `*place`. False
// with soap->error set (SOAP_TAG_MISMATCH, the element left unread, when the
// next element is not `tag`).
bool readCodes(struct soap* soap, const char* tag, SOAP_ENV__Code** place) {
    const CodeStart first = startCode(soap, tag, place);
    if (first != CodeStart::Content)
        return first == CodeStart::Done;
    OpenCode* open = openCode(soap, *place, nullptr);
    if (!open)
        return false;
    for (;;) {
        soap->error = SOAP_TAG_MISMATCH;
        if (!open->valueRead) {
            if (soap_in__QName(soap, "SOAP-ENV:Value", &open->code->SOAP_ENV__Value, "xsd:QName")) {
                open->valueRead = true;
                continue;
            }
            if (soap->error == SOAP_TAG_MISMATCH && !xml::leftUnread(soap, open->level))
                return false;  // the Value's reader took the child and failed inside it
        }
        if (soap->error == SOAP_TAG_MISMATCH && !open->subcodeRead) {
            const CodeStart sub = startCode(soap, "SOAP-ENV:Subcode", &open->code->SOAP_ENV__Subcode);
            if (sub != CodeStart::Failed) {
                open->subcodeRead = true;
                if (sub == CodeStart::Content && !(open = openCode(soap, open->code->SOAP_ENV__Subcode, open)))
                    return false;
                continue;
            }
            if (soap->error == SOAP_TAG_MISMATCH && !xml::leftUnread(soap, open->level))
                return false;
        }
        if (soap->error == SOAP_TAG_MISMATCH)
            soap->error = dispatch::skipUnrecognised(soap);
        if (soap->error == SOAP_NO_TAG) {
            // The open Code ends; its outer Code's content goes on.
            if (soap_element_end_in(soap, open->outer ? "SOAP-ENV:Subcode" : tag))
                return false;
            if (!(open = open->outer))
                return true;
            continue;
        }
        if (soap->error)
            return false;
    }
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
    {"SOAP-ENV:Code", false, [](struct soap* soap, SOAP_ENV__Fault* f) { return readCodes(soap, "SOAP-ENV:Code", &f->SOAP_ENV__Code); }},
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
SOAP_ENV__Fault* readFaultRecord(struct soap* soap, const char* tag) {
    return records::readRecord(soap, tag, static_cast<SOAP_ENV__Fault*>(nullptr), nullptr, SOAP_TYPE_SOAP_ENV__Fault,
                               soap_default_SOAP_ENV__Fault, kFaultFields);
}

bool readFault(struct soap* soap) {
    soap->fault = readFaultRecord(soap, "SOAP-ENV:Fault");
    return soap->fault != nullptr;
}

}  // namespace

void* readKnownPart(struct soap* soap, const char* tag, int type, bool& taken) {
    taken = true;
    if (type == SOAP_TYPE_SOAP_ENV__Fault)
        return readFaultRecord(soap, tag);
    if (type == SOAP_TYPE_SOAP_ENV__Code) {
        SOAP_ENV__Code* code = nullptr;
        return readCodes(soap, tag, &code) ? code : nullptr;
    }
    taken = false;
    return nullptr;
}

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
