#include "service/plugins/attachments.h"

#include "service/runtime/context_plugin.h"

#include <cctype>
#include <cstring>

namespace kavorm::attachments {
namespace {

const char kPluginId[] = "kavorm-attachments";

struct State {
    int (*prepare)(struct soap*);
};

// A DIME record header: version 1 with the message-begin flag in the first
// byte, a type format in the high bits of the second.
bool dimeHeader(soap_wchar first, soap_wchar second) {
    return first != static_cast<soap_wchar>(EOF) && (first & 0xFFFC) == (SOAP_DIME_VERSION | SOAP_DIME_MB) &&
           second != static_cast<soap_wchar>(EOF) && (second & 0xFFF0) == 0x20;
}

bool blank(soap_wchar c) { return c >= 0 && c <= 32; }

// Called by the runtime as it begins to read a message, before it looks at
// the first byte: looks at the first bytes itself and hands back the first
// one that is not blank (the runtime skips leading blanks anyway).
int checkStart(struct soap* soap) {
    auto* st = plugins::stateOf<State>(soap, kPluginId);
    if (st && st->prepare) {
        if (int rc = st->prepare(soap))
            return rc;
    }
    soap_wchar c = soap_getchar(soap);
    if (dimeHeader(c, soap_get0(soap)))
        return soap->error = SOAP_DIME_ERROR;
    while (blank(c))
        c = soap_getchar(soap);
    if (c == '-' && soap_get0(soap) == '-')
        return soap->error = SOAP_MIME_ERROR;
    if (c != static_cast<soap_wchar>(EOF))
        soap_unget(soap, c);
    return SOAP_OK;
}

int attach(struct soap* soap, State& st, void*) {
    plugins::takeHook(soap->fprepareinitrecv, st.prepare, checkStart);
    return SOAP_OK;
}

constexpr plugins::Spec<State> kPlugin{kPluginId, true, attach};

// Whether `text` holds `word`, letters compared without case.
bool contains(const char* text, const char* word) {
    size_t n = std::strlen(word);
    for (; *text; ++text) {
        size_t i = 0;
        while (i < n && std::tolower(static_cast<unsigned char>(text[i])) == word[i])
            ++i;
        if (i == n)
            return true;
    }
    return false;
}

}  // namespace

int install(struct soap* soap) { return plugins::install<State, kPlugin>(soap); }

int contentTypeCode(const char* value) {
    if (contains(value, "application/dime"))
        return SOAP_DIME_ERROR;
    if (contains(value, "multipart/"))
        return SOAP_MIME_ERROR;
    return SOAP_OK;
}

}  // namespace kavorm::attachments
