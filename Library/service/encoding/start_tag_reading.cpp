#include "service/encoding/start_tag_reading.h"

#include "service/encoding/namespace_push.h"
#include "service/plugins/start_tags.h"
#include "service/scanners/tag_bytes.h"

#include <atomic>
#include <cstring>

namespace kavorm::xml {
namespace {

std::atomic<bool>& inUse() {
    static std::atomic<bool> on{true};
    return on;
}

// The longest element and attribute name read here (the runtime keeps
// names up to its buffers' sizes; longer ones are its own to cut).
constexpr size_t kMaxName = 255;
static_assert(kMaxName < sizeof(static_cast<struct soap*>(nullptr)->tag), "a name read here fits the runtime's");
static_assert(kMaxName < sizeof(static_cast<struct soap*>(nullptr)->tmpbuf), "a name read here fits the runtime's");
// Attributes read here per tag; a tag with more is the runtime's.
constexpr size_t kMaxAttributes = 32;
constexpr size_t kMaxInstructions = 4;

using tags::blank;
using tags::nameByte;
using tags::plainByte;

struct Attribute {
    size_t name, nameLength;
    size_t value, valueLength;     // between the quotes
    size_t next;                   // the first byte after the closing quote that is not blank
    bool declaration;              // "xmlns" or "xmlns:prefix"
    struct soap_attribute* entry;  // the list's entry of that name from an earlier tag, or null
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
    Attribute attributes[kMaxAttributes];
    size_t attributeCount = 0;
    bool body = true;
    size_t end = 0;  // just after the tag's ">"
};

size_t skipBlanks(const unsigned char* b, size_t p, size_t n) {
    while (p < n && blank(b[p]))
        ++p;
    return p;
}

bool equals(const unsigned char* b, size_t at, size_t length, const char* text) {
    return std::strlen(text) == length && std::memcmp(b + at, text, length) == 0;
}

// What an attribute's name is to the reading here: a namespace declaration
// ("xmlns" or "xmlns:prefix", a prefix without a colon other than "xmlns",
// whose binding could meet the names the runtime derives from), another
// attribute, or one left to the runtime (any other name that begins with
// "xmlns", and an encodingStyle, from which the runtime settles the version
// anew).
enum class NameKind { Declaration, Other, Runtime };

NameKind kindOf(const unsigned char* b, size_t at, size_t length) {
    if (length >= 5 && std::memcmp(b + at, "xmlns", 5) == 0) {
        if (length == 5)
            return NameKind::Declaration;
        if (b[at + 5] != ':' || length == 6 || std::memchr(b + at + 6, ':', length - 6) ||
            equals(b, at + 6, length - 6, "xmlns"))
            return NameKind::Runtime;
        return NameKind::Declaration;
    }
    const auto* colon = static_cast<const unsigned char*>(std::memchr(b + at, ':', length));
    const size_t local = colon ? static_cast<size_t>(colon - b) + 1 : at;
    return equals(b, local, at + length - local, "encodingStyle") ? NameKind::Runtime : NameKind::Other;
}

bool duplicate(const unsigned char* b, const Start& s, size_t at, size_t length) {
    for (size_t i = 0; i < s.attributeCount; ++i) {
        const Attribute& a = s.attributes[i];
        if (a.nameLength == length && std::memcmp(b + a.name, b + at, length) == 0)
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
        // "<?" up to its first "?", which must close it at once: found as a
        // value's end where the instruction holds no "<" or "&".
        size_t q = tags::valueEnd(b, p + 2, n, '?');
        if (q == n) {
            for (q = p + 2; q < n && b[q] != '?'; ++q) {
                if (!plainByte(b[q]) && b[q] != '<' && b[q] != '&')
                    return false;
            }
        }
        if (q + 1 >= n || b[q + 1] != '>' || s.instructionCount == kMaxInstructions)
            return false;
        s.instructions[s.instructionCount] = p + 2;
        s.instructionLength[s.instructionCount] = q - (p + 2);
        ++s.instructionCount;
        p = q + 2;
    }
}

// The whole tag from its "<" at p: its name, its attributes, its end.
bool scanTag(const unsigned char* b, size_t n, Start& s, size_t p) {
    ++p;
    s.name = p;
    p = tags::nameEnd(b, p, n);
    s.nameLength = p - s.name;
    if (s.nameLength == 0 || s.nameLength > kMaxName || p >= n || !(blank(b[p]) || b[p] == '>' || b[p] == '/'))
        return false;
    p = skipBlanks(b, p, n);
    while (p < n && b[p] != '>' && b[p] != '/') {
        const size_t name = p;
        p = tags::nameEnd(b, p, n);
        const size_t nameLength = p - name;
        if (nameLength == 0 || nameLength > kMaxName || s.attributeCount == kMaxAttributes ||
            duplicate(b, s, name, nameLength))
            return false;
        const NameKind kind = kindOf(b, name, nameLength);
        if (kind == NameKind::Runtime)
            return false;
        p = skipBlanks(b, p, n);
        if (p >= n || b[p] != '=')
            return false;
        p = skipBlanks(b, p + 1, n);
        if (p >= n || (b[p] != '"' && b[p] != '\''))
            return false;
        const unsigned char quote = b[p++];
        const size_t value = p;
        p = tags::valueEnd(b, p, n, quote);
        if (p >= n)
            return false;
        const size_t valueLength = p - value;
        p = skipBlanks(b, p + 1, n);
        s.attributes[s.attributeCount++] =
            Attribute{name, nameLength, value, valueLength, p, kind == NameKind::Declaration, nullptr};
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

// Each attribute's entry of an earlier tag, and whether its value goes where
// the runtime's reading puts it in one step: into the entry's room when it
// fits, else (an entry without a value) through the look-aside buffer when
// it fits that at once.
bool findEntries(const struct soap* soap, const unsigned char* b, Start& s) {
    const size_t lookAside = soap->lablen ? soap->lablen : SOAP_LABLEN;
    for (size_t i = 0; i < s.attributeCount; ++i) {
        Attribute& a = s.attributes[i];
        for (struct soap_attribute* tp = soap->attributes; tp; tp = tp->next) {
            if (tp->name[0] == static_cast<char>(b[a.name]) &&
                std::strncmp(tp->name, reinterpret_cast<const char*>(b + a.name), a.nameLength) == 0 &&
                tp->name[a.nameLength] == '\0') {
                a.entry = tp;
                break;
            }
        }
        if (a.entry && a.entry->size > 0) {
            if (!a.entry->value || a.valueLength >= a.entry->size)
                return false;
        } else if ((a.entry && a.entry->value) || a.valueLength + 1 > lookAside) {
            return false;
        }
    }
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

// One attribute: its entry (one of an earlier tag, or a new one at the
// list's end), its value, and for a declaration the binding, in the
// runtime's order.
bool applyAttribute(struct soap* soap, const unsigned char* b, const Attribute& a, struct soap_attribute*& last) {
    std::memcpy(soap->tmpbuf, b + a.name, a.nameLength);
    soap->tmpbuf[a.nameLength] = '\0';
    soap->bufidx = a.name + a.nameLength + 1;
    struct soap_attribute* tp = a.entry;
    if (!tp) {
        tp = static_cast<struct soap_attribute*>(SOAP_MALLOC(soap, sizeof(struct soap_attribute) + a.nameLength));
        if (!tp) {
            soap->error = SOAP_EOM;
            return false;
        }
        std::memcpy(tp->name, soap->tmpbuf, a.nameLength + 1);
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
    }
    if (tp->size > 0) {
        // Read into the entry's room.
        std::memcpy(tp->value, b + a.value, a.valueLength);
        tp->value[a.valueLength] = '\0';
    } else {
        // The runtime's reader finds no room, and reads the value into the
        // look-aside buffer instead, then into a block of its size.
        soap->bufidx = a.value;
        soap->error = SOAP_OK;
        if (soap_store_lab(soap, nullptr, 0))
            return false;
        std::memcpy(soap->labbuf, b + a.value, a.valueLength);
        soap->labbuf[a.valueLength] = '\0';
        tp->size = a.valueLength + 1 < SOAP_LABLEN ? SOAP_LABLEN : a.valueLength + 1;
        soap->bufidx = a.value + a.valueLength + 1;
        tp->value = static_cast<char*>(SOAP_MALLOC(soap, tp->size));
        if (!tp->value) {
            soap->error = SOAP_EOM;
            return false;
        }
        std::memcpy(tp->value, soap->labbuf, a.valueLength + 1);
    }
    tp->visible = 2;
    soap->bufidx = a.next + 1;
    if (!a.declaration)
        return true;
    const size_t prefixLength = a.nameLength == 5 ? 0 : a.nameLength - 6;
    const char* prefix = a.nameLength == 5 ? "" : soap->tmpbuf + 6;
    return pushBinding(soap, prefix, prefixLength, tp->value, a.valueLength) != nullptr;
}

// Whether the attribute `name` (local part `local`) is `expected` (a
// qualified name) as the runtime's soap_match_tag decides: its local part
// compared first, where the runtime's comparison ends without a side effect.
bool is(struct soap* soap, const char* name, const char* local, const char* expected) {
    const char* expectedLocal = std::strchr(expected, ':') + 1;
    return std::strcmp(local, expectedLocal) == 0 && soap_match_tag(soap, name, expected) == 0;
}

bool isTrue(const char* value) { return std::strcmp(value, "1") == 0 || std::strcmp(value, "true") == 0; }

bool oneOf(const char* local, const char* a, const char* b = "", const char* c = "", const char* d = "") {
    return !std::strcmp(local, a) || !std::strcmp(local, b) || !std::strcmp(local, c) || !std::strcmp(local, d);
}

// Whether the runtime derives anything from an attribute of the local part
// `local`: those named below, of any prefix ("id", "href" and "ref" are
// whole names), and none else (its comparisons of other names end at their
// local parts).
bool mayDerive(const char* local) {
    switch (*local) {
    case 'a': return oneOf(local, "arrayType", "arraySize", "actor");
    case 'h': return oneOf(local, "href");
    case 'i': return oneOf(local, "id", "itemType");
    case 'm': return oneOf(local, "mustUnderstand");
    case 'n': return oneOf(local, "nil", "null");
    case 'o': return oneOf(local, "offset");
    case 'p': return oneOf(local, "position");
    case 'r': return oneOf(local, "ref", "role", "root", "required");
    case 't': return oneOf(local, "type");
    default: return false;
    }
}

// An actor or role other than the context's and the "next" one addresses
// the element to someone else.
void noteAddressee(struct soap* soap, const char* value, const char* next) {
    if ((!soap->actor || std::strcmp(soap->actor, value)) && std::strcmp(value, next))
        soap->other = 1;
}

// What the runtime derives from one attribute of the tag just read, in its
// terms (an encodingStyle is not read here).
void deriveFrom(struct soap* soap, const char* name, const char* value) {
    const char* colon = std::strchr(name, ':');
    const char* local = colon ? colon + 1 : name;
    if (!mayDerive(local))
        return;
    const bool tree = (soap->imode & SOAP_XML_TREE) != 0, graph = (soap->mode & SOAP_XML_GRAPH) != 0;
    if (std::strcmp(name, "id") == 0) {
        if ((soap->version > 0 && !tree) || graph) {
            *soap->id = '#';
            soap_strcpy(soap->id + 1, sizeof(soap->id) - 1, value);
        }
    } else if (std::strcmp(name, "href") == 0) {
        if ((soap->version == 1 && !tree) || graph || ((soap->mode & (SOAP_ENC_MTOM | SOAP_ENC_DIME)) && *value != '#'))
            soap_strcpy(soap->href, sizeof(soap->href), value);
    } else if (std::strcmp(name, "ref") == 0) {
        if ((soap->version == 2 && !tree) || graph) {
            *soap->href = '#';
            soap_strcpy(soap->href + (*value != '#'), sizeof(soap->href) - 1, value);
        }
    } else if (is(soap, name, local, "xsi:type")) {
        soap_strcpy(soap->type, sizeof(soap->type), value);
    } else if ((is(soap, name, local, "xsi:null") || is(soap, name, local, "xsi:nil")) && isTrue(value)) {
        soap->null = 1;
    } else if (soap->version == 1) {
        if (is(soap, name, local, "SOAP-ENC:arrayType")) {
            const char* s = std::strrchr(value, '[');
            if (s && static_cast<size_t>(s - value) < sizeof(soap->arrayType)) {
                (void)soap_strncpy(soap->arrayType, sizeof(soap->arrayType), value, s - value);
                soap_strcpy(soap->arraySize, sizeof(soap->arraySize), s);
            } else {
                soap_strcpy(soap->arrayType, sizeof(soap->arrayType), value);
            }
        } else if (is(soap, name, local, "SOAP-ENC:offset")) {
            soap_strcpy(soap->arrayOffset, sizeof(soap->arrayOffset), value);
        } else if (is(soap, name, local, "SOAP-ENC:position")) {
            soap->position = soap_getposition(value, soap->positions);
        } else if (is(soap, name, local, "SOAP-ENC:root")) {
            soap->root = isTrue(value);
        } else if (is(soap, name, local, "SOAP-ENV:mustUnderstand") && isTrue(value)) {
            soap->mustUnderstand = 1;
        } else if (is(soap, name, local, "SOAP-ENV:actor")) {
            noteAddressee(soap, value, "http://schemas.xmlsoap.org/soap/actor/next");
        }
    } else if (soap->version == 2) {
        if (is(soap, name, local, "SOAP-ENC:id")) {
            *soap->id = '#';
            soap_strcpy(soap->id + 1, sizeof(soap->id) - 1, value);
        } else if (is(soap, name, local, "SOAP-ENC:ref")) {
            *soap->href = '#';
            soap_strcpy(soap->href + (*value != '#'), sizeof(soap->href) - 1, value);
        } else if (is(soap, name, local, "SOAP-ENC:itemType")) {
            soap_strcpy(soap->arrayType, sizeof(soap->arrayType), value);
        } else if (is(soap, name, local, "SOAP-ENC:arraySize")) {
            soap_strcpy(soap->arraySize, sizeof(soap->arraySize), value);
        } else if (is(soap, name, local, "SOAP-ENV:mustUnderstand") && isTrue(value)) {
            soap->mustUnderstand = 1;
        } else if (is(soap, name, local, "SOAP-ENV:role")) {
            noteAddressee(soap, value, "http://www.w3.org/2003/05/soap-envelope/role/next");
        }
    } else if (is(soap, name, local, "wsdl:required") && std::strcmp(value, "true") == 0) {
        soap->mustUnderstand = 1;
    }
}

// The same for every attribute of the tag, in list order.
void derive(struct soap* soap) {
    for (const struct soap_attribute* tp = soap->attributes; tp; tp = tp->next) {
        if (tp->visible && tp->value)
            deriveFrom(soap, tp->name, tp->value);
    }
}

bool directStartsInUse() { return inUse().load(std::memory_order_relaxed); }

}  // namespace

void useDirectStarts(bool on) { inUse().store(on, std::memory_order_relaxed); }

bool plainContext(const struct soap* soap) {
    if (!directStartsInUse() || soap->peeked || soap->cdata || soap->fencoding)
        return false;
    if (soap->mode & (SOAP_XML_DOM | SOAP_XML_STRICT | SOAP_XML_IGNORENS))
        return false;
    return soap->bufidx < soap->buflen;
}

DirectStart readStartTag(struct soap* soap) {
    if (soap->ahead || !plainContext(soap))
        return DirectStart::Runtime;
    return readStartTagAt(soap, soap->bufidx);
}

DirectStart readStartTagAt(struct soap* soap, size_t at) {
    const auto* b = reinterpret_cast<const unsigned char*>(soap->buf);
    const size_t n = soap->buflen;
    const size_t lookAside = soap->lablen ? soap->lablen : SOAP_LABLEN;
    size_t p = at;
    Start s;
    if (!scanLead(b, n, s, p) || s.leadBlanks >= lookAside || !scanTag(b, n, s, p) || !findEntries(soap, b, s))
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
    struct soap_attribute* last = soap->attributes;
    for (struct soap_attribute* tp = soap->attributes; tp; tp = tp->next) {
        tp->visible = 0;
        last = tp;
    }
    for (size_t i = 0; i < s.attributeCount; ++i) {
        if (!applyAttribute(soap, b, s.attributes[i], last))
            return DirectStart::Failed;
    }
    soap->bufidx = s.end;
    soap->body = s.body;
    if (s.attributeCount)
        derive(soap);
    soap->error = soap->feltbegin ? soap->feltbegin(soap, soap->tag) : SOAP_OK;
    return soap->error ? DirectStart::Failed : DirectStart::Read;
}

}  // namespace kavorm::xml
