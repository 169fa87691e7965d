/*
 * Reads XML elements from a gSOAP context one step at a time. beginElement() takes a start tag
 * once matchName() accepts its name, readText() collects the content and puts the tag code that
 * stopped it back, and endElement() consumes the end tag. They work together through the context:
 * `peeked` marks a start tag not yet taken, `ahead` a code put back, `level` the open elements.
 * The type tests and enterId() use what the start tag left there, so they must run before another
 * tag is read.
 */
#include "service/encoding/xml_reading.h"

#include "service/encoding/start_tag_reading.h"
#include "service/scanners/tag_bytes.h"

#include <cstring>

namespace kavorm::xml {

// The extra one is the terminator; a runtime built with other sizes stops the build here.
static_assert(SOAP_TAGLEN == limits::kMaxNameLength + 1, "the runtime's name buffers set the longest name kept");
static_assert(SOAP_TMPLEN == limits::kMaxAttributeNameLength + 1, "the runtime's buffer of an attribute's name");
static_assert(SOAP_MAXLEVEL == limits::kMaxNesting, "the runtime's default nesting limit");

namespace {

// soap_get() returns these for the start of a tag ("<") and of an end tag ("</").
constexpr soap_wchar kStartTagCode = static_cast<soap_wchar>(-2);
constexpr soap_wchar kEndTagCode = static_cast<soap_wchar>(-3);

bool isBlank(soap_wchar c) { return c >= 1 && c <= 32; }

// Blanks as the runtime's end-tag reader skips them: codes 0 to 32.
bool blankByte(unsigned char c) { return c <= 32; }

// The binding in scope for `prefix` (length n; n == 0: the default namespace).
const soap_nlist* findBinding(const struct soap* soap, const char* prefix, size_t n) {
    for (const soap_nlist* np = soap->nlist; np; np = np->next) {
        // The check at n keeps "ns" from matching a binding of "ns1"; with n 0 only an empty id
        // passes.
        if (np->id[0] == (n ? prefix[0] : '\0') && std::strncmp(np->id, prefix, n) == 0 && np->id[n] == '\0')
            return np;
    }
    return nullptr;
}

}  // namespace

const char* localName(const char* qname) {
    const char* colon = std::strchr(qname, ':');
    return colon ? colon + 1 : qname;
}

int matchName(struct soap* soap, const char* actual, const char* expected) {
    if (!expected || !*expected)
        return SOAP_OK;
    const char* expectedColon = std::strchr(expected, ':');
    const char* actualColon = std::strchr(actual, ':');
    const char* actualLocal = actualColon ? actualColon + 1 : actual;
    // Without an expected prefix no binding is looked up: "x:item" matches "item" even when x is
    // undeclared.
    if (!expectedColon)
        return std::strcmp(actualLocal, expected) == 0 ? SOAP_OK : SOAP_TAG_MISMATCH;

    // Qualified: compare local parts (none given: any), then the namespace row.
    const char* wantLocal = expectedColon + 1;
    if (*wantLocal && std::strcmp(actualLocal, wantLocal) != 0)
        return SOAP_TAG_MISMATCH;
    size_t prefixLength = actualColon ? static_cast<size_t>(actualColon - actual) : 0;
    // XML itself binds the prefix "xml", so a document need not declare it and no binding is
    // searched.
    if (prefixLength == 3 && std::strncmp(actual, "xml", 3) == 0)
        return std::strncmp(expected, "xml:", 4) == 0 ? SOAP_OK : SOAP_TAG_MISMATCH;
    const soap_nlist* binding = findBinding(soap, actual, prefixLength);
    // An empty default URI puts an unprefixed name in no namespace, which counts like a missing
    // binding.
    if (!binding || (prefixLength == 0 && binding->ns && !*binding->ns))
        return SOAP_SYNTAX_ERROR;
    // A negative index means the URI belongs to no table row, so it must be turned away before it
    // is used as a subscript.
    if (binding->index < 0 || !soap->local_namespaces)
        return SOAP_TAG_MISMATCH;
    const char* rowPrefix = soap->local_namespaces[binding->index].id;
    size_t wantLength = static_cast<size_t>(expectedColon - expected);
    // The document's own prefix plays no part here. For "SOAP-ENV:Body" wantLength is 8, and the
    // row's id must be those 8 characters and then end.
    if (!rowPrefix || std::strncmp(rowPrefix, expected, wantLength) != 0 || rowPrefix[wantLength] != '\0')
        return SOAP_TAG_MISMATCH;
    return SOAP_OK;
}

int beginElement(struct soap* soap, const char* tag) {
    // The start tag read straight from the receive buffer in its usual form
    // (start_tag_reading.h), else by the runtime.
    if (readStartTag(soap) == DirectStart::Failed || soap_peek_element(soap))
        return soap->error;
    if (soap->other)
        return soap->error = SOAP_TAG_MISMATCH;
    int rc = matchName(soap, soap->tag, tag);
    if (rc)
        return soap->error = rc;
    // Cleared only after the name has matched, since until then a mismatch must leave the element
    // for another reader.
    soap->peeked = 0;
    // An empty-element tag has no end tag to lower the level again, so it does not raise it.
    if (soap->body) {
        soap->level++;
        if (soap->level > soap->maxlevel)
            return soap->error = SOAP_LEVEL;
    }
    return soap->error = SOAP_OK;
}

int endElement(struct soap* soap, const char* tag) {
    // A reader that found no element but this end tag (peeked, no name) or
    // readText stopped at its "</".
    const bool afterText = soap->ahead == kEndTagCode;
    if ((soap->peeked && *soap->tag) || (soap->ahead && !afterText) || soap->cdata ||
        (soap->mode & (SOAP_XML_STRICT | SOAP_XML_DOM)) || soap->feltendin || (tag && *tag == '-'))
        return soap_element_end_in(soap, tag);
    // The scan moves only the local `p`; each fallback below returns before the context is
    // changed, so the runtime starts from the same place.
    const unsigned char* const buf = reinterpret_cast<const unsigned char*>(soap->buf);
    const unsigned char* p = buf + soap->bufidx;
    const unsigned char* const end = buf + soap->buflen;
    // After text the "</" has already been consumed and the buffer index stands at the name.
    if (!afterText) {
        while (p < end && blankByte(*p))
            ++p;
        if (p == end || *p != '<')
            return soap_element_end_in(soap, tag);
        ++p;
        while (p < end && blankByte(*p))
            ++p;
        if (p == end || *p != '/')
            return soap_element_end_in(soap, tag);
        ++p;
    }
    const unsigned char* const name = p;
    p = buf + tags::endTagNameEnd(buf, static_cast<size_t>(p - buf), soap->buflen);
    const size_t n = static_cast<size_t>(p - name);
    while (p < end && blankByte(*p))
        ++p;
    // Reaching `end` means the tag is not wholly received; the length test leaves room for the
    // terminator.
    if (p == end || *p != '>' || n >= sizeof soap->tag)
        return soap_element_end_in(soap, tag);
    std::memcpy(soap->tag, name, n);
    soap->tag[n] = '\0';
    // With "</ab>" at index 10 the name starts at 12, ">" is at 14 and reading resumes at 15.
    soap->bufidx = static_cast<size_t>(p + 1 - buf);
    soap->ahead = 0;
    soap->peeked = 0;
    // Finding no further child is how a reader's loop over children normally ends, not a failure
    // of this element.
    if (soap->error == SOAP_NO_TAG)
        soap->error = SOAP_OK;
    soap->level--;
    return SOAP_OK;
}

int readText(struct soap* soap, ValueText& text) {
    text.clear();
    if (!soap->body || soap->null)
        return SOAP_OK;  // a nil element reads as one without content, which its end tag skips
    soap_wchar c = soap_get(soap);
    while (isBlank(c))
        c = soap_get(soap);
    while (c != kStartTagCode && c != kEndTagCode && static_cast<int>(c) != EOF) {
        // Reading goes on past the limit without storing, because the next tag must still be
        // reached.
        if (text.size() < limits::kMaxNameLength)
            text.push_back(static_cast<char>(c));
        c = soap_get(soap);
    }
    if (static_cast<int>(c) == EOF)
        return soap->error = SOAP_EOF;
    // endElement() recognises the code put back here and skips its search for "</".
    soap_unget(soap, c);
    while (!text.empty() && isBlank(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return SOAP_OK;
}

bool typeAdmitted(struct soap* soap, const char* expected, const char* const* localNames) {
    if (!*soap->type)
        return true;
    // matchName() only returns its verdict and leaves soap->error alone, so a failed try here does
    // no harm.
    if (expected && matchName(soap, soap->type, expected) == SOAP_OK)
        return true;
    const char* local = localName(soap->type);
    for (; localNames && *localNames; ++localNames) {
        if (std::strcmp(local, *localNames) == 0)
            return true;
    }
    return false;
}

bool leftUnread(const struct soap* soap, unsigned int level) {
    // beginElement() clears `peeked` when it takes an element and raises the level if it has
    // content, so both must be unchanged.
    return soap->error == SOAP_TAG_MISMATCH && soap->peeked && soap->level == level;
}

bool arrayTypeAdmitted(struct soap* soap, const char* itemType) {
    return !*soap->arrayType || matchName(soap, soap->arrayType, itemType) == SOAP_OK ||
           matchName(soap, soap->arrayType, "xsd:anyType") == SOAP_OK ||
           matchName(soap, soap->arrayType, "xsd:ur-type") == SOAP_OK;
}

void* enterId(struct soap* soap, void* p, int type, size_t size) {
    if (!*soap->id) {
        // Nothing to register: what soap_id_enter() does for an element without id.
        soap->alloced = p ? 0 : type;
        return p ? p : soap_malloc(soap, size);
    }
    char id[sizeof soap->id];
    // The bound leaves the last byte of the copy for the terminator.
    const size_t n = strnlen(soap->id, sizeof id - 1);
    std::memcpy(id, soap->id, n);
    id[n] = '\0';
    return soap_id_enter(soap, id, p, type, size, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace kavorm::xml
