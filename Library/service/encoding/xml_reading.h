// Reading primitives shared by our serializers: name matching by namespace
// row, the start of an element, the text content of a simple element and the
// xsi:type test of base types.
#pragma once

#include "service/limits.h"
#include "service/plugins/start_tags.h"
#include "soapH.h"

#include <string>

namespace kavorm::xml {

// Matches the element name `actual` (as read, with its prefix) against the
// expected name. An expected name with a prefix ("VormCommonPrivate:Response",
// or "SOAP-ENV:" for any element of that row) matches when the local parts are
// equal and the element's prefix, or the default namespace for an unprefixed
// element, is bound to the table row of that prefix; an expected name without
// prefix matches on the local part alone. Returns 0, SOAP_TAG_MISMATCH, or
// SOAP_SYNTAX_ERROR for an undeclared prefix (or a missing default namespace).
int matchName(struct soap* soap, const char* actual, const char* expected);

// Begins the next element, which must match `tag` (null or empty: any name).
// Leaves soap->error 0 or the reason; on a mismatch the element stays peeked
// for the next reader.
int beginElement(struct soap* soap, const char* tag);

// The text of a simple element as readText() takes it, at most
// limits::kMaxNameLength characters and always terminated: held in place, so
// that reading a value allocates nothing (a failed allocation of a standard
// container goes through the C++ run-time's throw path, which allocates too).
class ValueText {
  public:
    ValueText() { data_[0] = '\0'; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const char* c_str() const { return data_; }
    char operator[](size_t i) const { return data_[i]; }
    char back() const { return data_[size_ - 1]; }
    void clear() {
        size_ = 0;
        data_[0] = '\0';
    }
    // Characters past limits::kMaxNameLength are dropped.
    void push_back(char c) {
        if (size_ == limits::kMaxNameLength)
            return;
        data_[size_++] = c;
        data_[size_] = '\0';
    }
    void pop_back() { data_[--size_] = '\0'; }

  private:
    char data_[limits::kMaxNameLength + 1];
    size_t size_ = 0;
};

// The text content up to the next tag, white space (codes 1 to 32) trimmed at
// both ends, its first limits::kMaxNameLength characters kept. An element without
// content (an empty-element tag) and a nil element give the empty text (the
// nil element's content is left for its end tag to skip). Returns 0 or an error.
int readText(struct soap* soap, ValueText& text);

// Ends the element being read, as soap_element_end_in(soap, tag) does: the
// blanks before its end tag, the end tag, its name kept in soap->tag, the
// level one less. Where the end tag stands whole in the receive buffer and
// nothing else is pending (no element peeked, no CDATA open, no character put
// back but the "</" that a text's reader stopped at, no strict or DOM mode,
// no end-tag callback) it is read from there at once; anything else, content
// before the end tag included, is the runtime's to read.
int endElement(struct soap* soap, const char* tag);

// Local part of a qualified name.
const char* localName(const char* qname);

// Whether the element's xsi:type (soap->type) admits a reader of `expected`:
// no type, the expected name itself (by matchName), or one of the local names
// in the null-terminated list, with any prefix.
bool typeAdmitted(struct soap* soap, const char* expected, const char* const* localNames);

// After a reader failed: whether it failed with SOAP_TAG_MISMATCH without
// taking the next element, which is then still unread at `level` (the
// nesting level before the call), so that another reader may try it; a
// mismatch inside an element the reader took is that element's error.
bool leftUnread(const struct soap* soap, unsigned int level);

// Registers the element's id (when it has one) for the value at `p`, or a new
// value of `size` bytes when `p` is null; returns the value's place, or null
// with soap->error set (a duplicate id, a target of another type). The id is
// handed over as a copy, since the runtime writes it back into soap->id.
void* enterId(struct soap* soap, void* p, int type, size_t size);

// Whether the element's SOAP-ENC:arrayType admits items of `itemType`: none
// given, `itemType` itself, "xsd:anyType" or "xsd:ur-type".
bool arrayTypeAdmitted(struct soap* soap, const char* itemType);

// What the start of an element left its reader.
enum class Start {
    Content,    // inside the element, its content next
    Empty,      // an empty-element tag: the element is over
    Reference,  // an href: the value is forwarded to its target, the element is over
    Error,      // soap->error says why
};

// How a value's element starts: its type in the runtime's id table, whether
// xsi:nil="true" fails with SOAP_NULL in strict mode, and the copy function
// soap_id_forward uses once the target is read (null: the runtime's own).
struct StartRule {
    int typeId;
    bool nilRefusedWhenStrict;
    void (*finsert)(struct soap*, int, int, void*, size_t, const void*, void**);
};

// The start of reading a value of type T, written once for every reader:
// begins the element `tag` (see beginElement), tests its type with
// `typeAdmitted(soap)` (false: SOAP_TYPE), refuses xsi:nil by the rule,
// registers its id for `*p` (a new value when null, see enterId), sets the
// value to its default with `setDefault(soap, p)`, and for an href forwards
// the value to its target and ends the element (an href without "#" names
// no target: the message fails at its end, see starts::noteUnresolvable).
template <typename T, typename TypeTest, typename SetDefault>
Start startValue(struct soap* soap, const char* tag, T*& p, const StartRule& rule, TypeTest typeAdmitted,
                 SetDefault setDefault) {
    if (beginElement(soap, tag))
        return Start::Error;
    if (!typeAdmitted(soap)) {
        soap->error = SOAP_TYPE;
        return Start::Error;
    }
    if (rule.nilRefusedWhenStrict && soap->null && (soap->mode & SOAP_XML_STRICT)) {
        soap->error = SOAP_NULL;
        return Start::Error;
    }
    T* value = static_cast<T*>(enterId(soap, p, rule.typeId, sizeof(T)));
    if (!value)
        return Start::Error;
    p = value;
    setDefault(soap, p);
    if (*soap->href) {
        if (*soap->href == '#')
            p = static_cast<T*>(
                soap_id_forward(soap, soap->href, p, 0, rule.typeId, rule.typeId, sizeof(T), 0, rule.finsert, nullptr));
        else
            starts::noteUnresolvable(soap);  // no id defines a name without "#": the value stays its default
        if (soap->body && endElement(soap, tag))
            return Start::Error;
        return Start::Reference;
    }
    return soap->body ? Start::Content : Start::Empty;
}

}  // namespace kavorm::xml
