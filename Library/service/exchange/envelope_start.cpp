#include "service/exchange/envelope_start.h"

#include "service/encoding/namespace_push.h"
#include "service/plugins/start_tags.h"

#include <atomic>
#include <cstddef>
#include <cstring>

namespace kavorm::envelope {
namespace {

std::atomic<bool>& inUse() {
    static std::atomic<bool> on{true};
    return on;
}

// The longest element and attribute name read here (the runtime keeps
// names up to its buffers' sizes; longer ones are its own to cut).
constexpr size_t kMaxName = 255;
// Declarations read here per tag; a tag with more is the runtime's.
constexpr size_t kMaxDeclarations = 32;
constexpr size_t kMaxInstructions = 4;

// The bytes read here, by kind: the blanks (the runtime's reader takes every
// code from 1 to 32 as blank; the others among them are left to it), the
// bytes of names, and the bytes of processing instructions and quoted values
// that the runtime reads as themselves (printable ASCII and the blanks,
// without "<" and "&": markup and references inside a value are the
// runtime's).
enum : unsigned char { kBlank = 1, kName = 2, kPlain = 4 };

struct Kinds {
    unsigned char of[256] = {};
    constexpr Kinds() {
        for (int c = 0x20; c <= 0x7E; ++c)
            of[c] = c == '<' || c == '&' ? 0 : kPlain;
        for (int c : {' ', '\t', '\n', '\r'})
            of[c] = kBlank | kPlain;
        for (int c = 'a'; c <= 'z'; ++c)
            of[c] |= kName;
        for (int c = 'A'; c <= 'Z'; ++c)
            of[c] |= kName;
        for (int c = '0'; c <= '9'; ++c)
            of[c] |= kName;
        for (int c : {'_', '-', '.', ':'})
            of[c] |= kName;
    }
};
constexpr Kinds kKinds;

bool blank(unsigned char c) { return kKinds.of[c] & kBlank; }
bool nameByte(unsigned char c) { return kKinds.of[c] & kName; }
bool plainByte(unsigned char c) { return kKinds.of[c] & kPlain; }

struct Declaration {
    size_t name, nameLength;
    size_t value, valueLength;  // between the quotes
    size_t next;                // the first byte after the closing quote that is not blank
};

// What one scan found, before anything is changed.
struct Start {
    size_t instructions[kMaxInstructions];  // offsets of each "<?" content, in order
    size_t instructionLength[kMaxInstructions];
    size_t instructionCount = 0;
    size_t instructionsBeforeBlank = 0;  // instructions read before the first blank
    bool lead = false;                   // blanks before the tag (the runtime keeps them in its look-aside buffer)
    size_t leadBlanks = 0;               // of them, those kept (all but carriage returns)
    size_t firstBlank = 0;
    size_t leadStart = 0, leadEnd = 0;  // where blanks and instructions before the tag lie
    size_t name = 0, nameLength = 0;
    Declaration declarations[kMaxDeclarations];
    size_t declarationCount = 0;
    bool body = true;
    size_t end = 0;  // just after the tag's ">"
};

size_t skipBlanks(const unsigned char* b, size_t p, size_t n) {
    while (p < n && blank(b[p]))
        ++p;
    return p;
}

size_t nameEnd(const unsigned char* b, size_t p, size_t n) {
    while (p < n && nameByte(b[p]))
        ++p;
    return p;
}

// The declarations' names: "xmlns" or "xmlns:prefix", a prefix without a
// colon other than "xmlns" (whose name could match an attribute the runtime
// derives something from); each once.
bool declarationName(const unsigned char* b, size_t at, size_t length) {
    if (length < 5 || std::memcmp(b + at, "xmlns", 5) != 0)
        return false;
    if (length == 5)
        return true;
    if (b[at + 5] != ':' || length == 6 || std::memchr(b + at + 6, ':', length - 6))
        return false;
    return !(length == 11 && std::memcmp(b + at + 6, "xmlns", 5) == 0);
}

bool duplicate(const unsigned char* b, const Start& s, size_t at, size_t length) {
    for (size_t i = 0; i < s.declarationCount; ++i) {
        const Declaration& d = s.declarations[i];
        if (d.nameLength == length && std::memcmp(b + d.name, b + at, length) == 0)
            return true;
    }
    return false;
}

// Blanks and processing instructions up to the tag's "<": false for
// anything else (comments, text, a "<" the runtime reads otherwise).
bool scanLead(const unsigned char* b, size_t n, Start& s, size_t& p) {
    s.leadStart = p;
    for (;;) {
        if (p >= n)
            return false;
        if (blank(b[p])) {
            if (!s.lead) {
                s.instructionsBeforeBlank = s.instructionCount;
                s.firstBlank = p;
            }
            s.lead = true;
            if (b[p] != '\r')
                ++s.leadBlanks;
            ++p;
            continue;
        }
        if (b[p] != '<' || p + 1 >= n)
            return false;
        if (b[p + 1] != '?') {
            s.leadEnd = p;
            return nameByte(b[p + 1]);
        }
        // "<?" up to its first "?", which must close it at once.
        size_t q = p + 2;
        while (q < n && b[q] != '?') {
            if (!plainByte(b[q]) && b[q] != '<' && b[q] != '&')
                return false;
            ++q;
        }
        if (q + 1 >= n || b[q + 1] != '>' || s.instructionCount == kMaxInstructions)
            return false;
        s.instructions[s.instructionCount] = p + 2;
        s.instructionLength[s.instructionCount] = q - (p + 2);
        ++s.instructionCount;
        p = q + 2;
    }
}

// The whole tag from its "<" at p: its name, its declarations, its end.
bool scanTag(const unsigned char* b, size_t n, size_t lookAside, Start& s, size_t p) {
    ++p;
    s.name = p;
    p = nameEnd(b, p, n);
    s.nameLength = p - s.name;
    if (s.nameLength == 0 || s.nameLength > kMaxName || p >= n || !(blank(b[p]) || b[p] == '>' || b[p] == '/'))
        return false;
    p = skipBlanks(b, p, n);
    while (p < n && b[p] != '>' && b[p] != '/') {
        const size_t name = p;
        p = nameEnd(b, p, n);
        const size_t nameLength = p - name;
        if (nameLength == 0 || nameLength > kMaxName || !declarationName(b, name, nameLength) ||
            duplicate(b, s, name, nameLength) || s.declarationCount == kMaxDeclarations)
            return false;
        p = skipBlanks(b, p, n);
        if (p >= n || b[p] != '=')
            return false;
        p = skipBlanks(b, p + 1, n);
        if (p >= n || (b[p] != '"' && b[p] != '\''))
            return false;
        const unsigned char quote = b[p++];
        const size_t value = p;
        while (p < n && b[p] != quote) {
            if (!plainByte(b[p]))
                return false;
            ++p;
        }
        // The value and its terminator fit the look-aside buffer at once.
        if (p >= n || p - value + 1 > lookAside)
            return false;
        const size_t valueLength = p - value;
        p = skipBlanks(b, p + 1, n);
        s.declarations[s.declarationCount++] = Declaration{name, nameLength, value, valueLength, p};
    }
    if (p >= n)
        return false;
    if (b[p] == '/') {
        if (p + 1 >= n || b[p + 1] != '>')
            return false;
        s.body = false;
        ++p;
    }
    s.end = p + 1;
    return true;
}

// The runtime's reading of a processing instruction: its first 63 bytes,
// blanks as spaces, decide the input's encoding when it is the XML
// declaration.
void applyInstruction(struct soap* soap, const unsigned char* text, size_t length) {
    char buf[64];
    size_t kept = length < sizeof buf - 1 ? length : sizeof buf - 1;
    for (size_t i = 0; i < kept; ++i)
        buf[i] = blank(text[i]) ? ' ' : static_cast<char>(text[i]);
    buf[kept] = '\0';
    if (std::strncmp(buf, "xml ", 4) != 0)
        return;
    const char* s = std::strstr(buf, " encoding=");
    if (!s || !s[10])
        return;
    if (!soap_tag_cmp(s + 11, "iso-8859-*") || !soap_tag_cmp(s + 11, "latin*"))
        soap->mode |= SOAP_ENC_LATIN;
    else if (!soap_tag_cmp(s + 11, "utf-8*"))
        soap->mode &= ~SOAP_ENC_LATIN;
}

// The blanks before the tag, kept in the look-aside buffer as the runtime's
// element reader keeps them (carriage returns left out), the instructions
// among them passed over.
bool keepLead(struct soap* soap, const unsigned char* b, const Start& s) {
    soap->bufidx = s.firstBlank + 1;
    soap->labidx = 0;
    if (soap_append_lab(soap, nullptr, 0))
        return false;
    char* to = soap->labbuf;
    size_t next = 0;
    for (size_t p = s.leadStart; p < s.leadEnd; ++p) {
        if (b[p] == '<') {
            p = s.instructions[next] + s.instructionLength[next] + 1;  // its closing ">"
            ++next;
        } else if (b[p] != '\r') {
            *to++ = static_cast<char>(b[p]);
        }
    }
    *to = '\0';
    soap->labidx = soap->lablen;
    return true;
}

// One declaration: the attribute entry, its value through the look-aside
// buffer, and the binding, in the runtime's order.
bool applyDeclaration(struct soap* soap, const unsigned char* b, const Declaration& d, struct soap_attribute*& last) {
    std::memcpy(soap->tmpbuf, b + d.name, d.nameLength);
    soap->tmpbuf[d.nameLength] = '\0';
    soap->bufidx = d.name + d.nameLength + 1;
    auto* tp = static_cast<struct soap_attribute*>(SOAP_MALLOC(soap, sizeof(struct soap_attribute) + d.nameLength));
    if (!tp) {
        soap->error = SOAP_EOM;
        return false;
    }
    std::memcpy(tp->name, soap->tmpbuf, d.nameLength + 1);
    tp->flag = 0;
    tp->value = nullptr;
    tp->size = 0;
    tp->ns = nullptr;
    tp->visible = 0;
    tp->next = nullptr;
    if (last)
        last->next = tp;
    else
        soap->attributes = tp;
    last = tp;
    soap->bufidx = d.value;
    if (soap_store_lab(soap, nullptr, 0))
        return false;
    std::memcpy(soap->labbuf, b + d.value, d.valueLength);
    soap->labbuf[d.valueLength] = '\0';
    tp->size = d.valueLength + 1 < SOAP_LABLEN ? SOAP_LABLEN : d.valueLength + 1;
    soap->bufidx = d.value + d.valueLength + 1;
    tp->value = static_cast<char*>(SOAP_MALLOC(soap, tp->size));
    if (!tp->value) {
        soap->error = SOAP_EOM;
        return false;
    }
    std::memcpy(tp->value, soap->labbuf, d.valueLength + 1);
    tp->visible = 2;
    soap->bufidx = d.next + 1;
    const size_t prefixLength = d.nameLength == 5 ? 0 : d.nameLength - 6;
    const char* prefix = d.nameLength == 5 ? "" : soap->tmpbuf + 6;
    return xml::pushBinding(soap, prefix, prefixLength, tp->value, d.valueLength) != nullptr;
}

// Whether the context stands where the scan reproduces the runtime: no
// character put back or peeked, not inside CDATA, no attributes or
// bindings from before that the tag's reading would meet, and no mode or
// callback that reads a start tag otherwise.
bool plainContext(const struct soap* soap) {
    if (soap->peeked || soap->cdata || soap->attributes || soap->fencoding)
        return false;
    if (soap->mode & (SOAP_XML_DOM | SOAP_XML_STRICT | SOAP_XML_IGNORENS))
        return false;
    for (const struct soap_nlist* np = soap->nlist; np; np = np->next) {
        if (np->level < soap->level)
            return false;
    }
    return soap->bufidx < soap->buflen;
}

// Where the scan starts: the next byte to read. A character put back is read
// first; the one the runtime's message start puts back is the byte just
// before the buffer's index, and reads the same from there. -1 for another.
bool firstByte(const struct soap* soap, size_t& at) {
    at = soap->bufidx;
    if (!soap->ahead)
        return true;
    if (at == 0 || soap->ahead != static_cast<unsigned char>(soap->buf[at - 1]) || soap->ahead >= 0x80)
        return false;
    --at;
    return true;
}

}  // namespace

bool directStartInUse() { return inUse().load(std::memory_order_relaxed); }
void useDirectStart(bool on) { inUse().store(on, std::memory_order_relaxed); }

DirectStart readStart(struct soap* soap) {
    size_t p = 0;
    if (!directStartInUse() || !plainContext(soap) || !firstByte(soap, p))
        return DirectStart::Runtime;
    const auto* b = reinterpret_cast<const unsigned char*>(soap->buf);
    const size_t n = soap->buflen;
    const size_t lookAside = soap->lablen ? soap->lablen : SOAP_LABLEN;
    Start s;
    if (!scanLead(b, n, s, p) || s.leadBlanks >= lookAside || !scanTag(b, n, lookAside, s, p))
        return DirectStart::Runtime;

    // What soap_peek_element does, in its order.
    soap->peeked = 1;
    soap->ahead = 0;
    starts::clearDerived(soap);
    for (size_t i = 0; i < s.instructionCount; ++i) {
        if (s.lead && i == s.instructionsBeforeBlank && !keepLead(soap, b, s))
            return DirectStart::Failed;
        applyInstruction(soap, b + s.instructions[i], s.instructionLength[i]);
    }
    if (s.lead && s.instructionsBeforeBlank == s.instructionCount && !keepLead(soap, b, s))
        return DirectStart::Failed;
    std::memcpy(soap->tag, b + s.name, s.nameLength);
    soap->tag[s.nameLength] = '\0';
    soap_pop_namespace(soap);
    struct soap_attribute* last = nullptr;
    for (size_t i = 0; i < s.declarationCount; ++i) {
        if (!applyDeclaration(soap, b, s.declarations[i], last))
            return DirectStart::Failed;
    }
    soap->bufidx = s.end;
    soap->body = s.body;
    // Namespace declarations alone give the runtime nothing to derive.
    soap->error = SOAP_OK;
#ifdef WITH_DOM
    if (soap->feltbegin && (soap->error = soap->feltbegin(soap, soap->tag)) != SOAP_OK)
        return DirectStart::Failed;
#endif
    return DirectStart::Read;
}

}  // namespace kavorm::envelope
