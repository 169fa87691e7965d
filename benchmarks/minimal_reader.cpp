/*
 * Checks and decodes a SOAP reply that arrives in pieces and whose body carries one byte array,
 * without building a tree. Bytes enter through received(), which runs step() until a token is
 * incomplete and keeps the unread tail for the next call. step() is a state machine with a fixed
 * order of elements, so anything unexpected refuses the reply; the array's items go through
 * items() into the caller's buffer. Scanners in the unnamed namespace work on pointers into the
 * receive buffer, so names needed after the current step are copied by push() and declare(). After
 * the last bytes, finish() tells whether the reply was complete.
 */
#include "minimal_reader.h"

#include <cstring>

#ifndef KAVORM_SERVICE_URI_BASE
#  error "KAVORM_SERVICE_URI_BASE must be set by the build"
#endif

namespace kavorm::bench {
namespace {

using Scan = MinimalReader::Scan;

const char kEnvelopeUri[] = "http://schemas.xmlsoap.org/soap/envelope/";
const char kEncodingUri[] = "http://schemas.xmlsoap.org/soap/encoding/";
const char kInstanceUri[] = "http://www.w3.org/2001/XMLSchema-instance";
const char kSchemaUri[] = "http://www.w3.org/2001/XMLSchema";
// The macro has to expand to a string literal, because the two adjacent literals are joined at
// compile time.
const char kServiceUri[] = KAVORM_SERVICE_URI_BASE "VormCommonPrivate.xsd";

// The attributes one tag may carry.
constexpr std::size_t kMaxAttributes = 16;
// "<item>255</item>"
constexpr std::ptrdiff_t kLongestPlainItem = 16;

// Most bytes are above the blank: one comparison for them.
bool isSpace(char c) {
    return static_cast<unsigned char>(c) <= ' ' && (c == ' ' || c == '\t' || c == '\n' || c == '\r');
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Setting bit 0x20 folds 'A' to 'Z' onto 'a' to 'z', so one range test covers both cases. Bytes
// from 0x80 up pass undecoded, which admits UTF-8 letters; the unsigned cast is needed where char
// is signed. The colon counts as a name character, so a prefixed name is read whole and split
// later by resolve().
bool isNameStart(char c) {
    const auto u = static_cast<unsigned char>(c);
    return ((u | 0x20) >= 'a' && (u | 0x20) <= 'z') || u == '_' || u == ':' || u >= 0x80;
}
bool isNameChar(char c) { return isNameStart(c) || isDigit(c) || c == '-' || c == '.'; }

// A view of bytes in someone else's storage, without a terminating zero. Views into the receive
// buffer go stale when received() moves the unread tail to the front.
struct Text {
    const char* data;
    std::size_t size;
    bool is(const char* literal) const {
        const std::size_t n = std::strlen(literal);
        return size == n && std::memcmp(data, literal, n) == 0;
    }
    // Sizes are compared first, so memcmp stays within both views.
    bool operator==(const Text& other) const { return size == other.size && std::memcmp(data, other.data, size) == 0; }
};

struct Attribute {
    Text name, value;
};

// One tag as scanned; just the first `count` attributes are meaningful, the rest are left
// uninitialized.
struct Tag {
    Text name;
    Attribute attributes[kMaxAttributes];
    std::size_t count;
};

void skipSpace(const char*& p, const char* end) {
    while (p < end && isSpace(*p))
        ++p;
}

// Each scanner reads one piece at `p`: Done moves `p` past it, More means
// the bytes up to `end` do not complete it yet (`p` stays), Bad refuses it.

Scan name(const char*& p, const char* end, Text& out) {
    const char* q = p;
    if (q == end)
        return Scan::More;
    if (!isNameStart(*q))
        return Scan::Bad;
    while (++q < end && isNameChar(*q)) {
    }
    if (q == end)
        return Scan::More;
    out = {p, static_cast<std::size_t>(q - p)};
    p = q;
    return Scan::Done;
}

// Attributes up to the end of a start tag (">") or of the XML declaration
// ("?>"). Values are quoted, without "<" or a reference; names are unique.
Scan attributes(const char*& p, const char* end, Tag& tag, bool declaration) {
    const char* q = p;
    tag.count = 0;
    for (;;) {
        // Remembered to tell whether a blank was skipped: if `q` has not moved, the next attribute
        // would touch the name or value in front of it.
        const char* before = q;
        skipSpace(q, end);
        if (q == end)
            return Scan::More;
        // The closing mark is tested before the attribute limit, so a tag with exactly
        // kMaxAttributes attributes is still accepted.
        if (*q == (declaration ? '?' : '>')) {
            if (declaration) {
                if (end - q < 2)
                    return Scan::More;
                if (q[1] != '>')
                    return Scan::Bad;
                ++q;
            }
            p = q + 1;
            return Scan::Done;
        }
        // An attribute follows a blank; an empty-element tag ("/>") is not
        // in the replies.
        if (q == before || tag.count == kMaxAttributes)
            return Scan::Bad;
        // The slot is filled in place but counted at the end of the round, so the duplicate check
        // below compares against earlier attributes and not against itself.
        Attribute& a = tag.attributes[tag.count];
        Scan s = name(q, end, a.name);
        if (s != Scan::Done)
            return s;
        skipSpace(q, end);
        if (q == end)
            return Scan::More;
        if (*q++ != '=')
            return Scan::Bad;
        skipSpace(q, end);
        if (q == end)
            return Scan::More;
        const char quote = *q++;
        if (quote != '"' && quote != '\'')
            return Scan::Bad;
        const char* value = q;
        // A raw '<' is not allowed in an XML attribute value, and refusing '&' means the value's
        // bytes can be compared as they stand, with no reference to expand.
        for (; q < end && *q != quote; ++q) {
            if (*q == '<' || *q == '&')
                return Scan::Bad;
        }
        if (q == end)
            return Scan::More;
        a.value = {value, static_cast<std::size_t>(q - value)};
        ++q;
        // Names are compared as written, prefix included. For the Envelope this also means that
        // one prefix cannot be declared twice.
        for (std::size_t i = 0; i < tag.count; ++i) {
            if (tag.attributes[i].name == a.name)
                return Scan::Bad;
        }
        ++tag.count;
    }
}

// `p` moves after the whole tag has been read. A tag cut off by the end of a receive is scanned
// again from its '<' once more bytes are there, so `tag` may hold partial content after More.
Scan startTag(const char*& p, const char* end, Tag& tag) {
    const char* q = p;
    if (q == end)
        return Scan::More;
    if (*q++ != '<')
        return Scan::Bad;
    Scan s = name(q, end, tag.name);
    if (s == Scan::Done)
        s = attributes(q, end, tag, false);
    if (s == Scan::Done)
        p = q;
    return s;
}

// "</name>", the name of the open element `open`.
Scan endTag(const char*& p, const char* end, const char* open, std::size_t openSize) {
    const char* q = p;
    if (end - q < 2)
        return Scan::More;
    if (q[0] != '<' || q[1] != '/')
        return Scan::Bad;
    q += 2;
    Text closed;
    Scan s = name(q, end, closed);
    if (s != Scan::Done)
        return s;
    // The closing name must repeat the opening one byte for byte; another prefix bound to the same
    // URI does not match.
    if (!(closed == Text{open, openSize}))
        return Scan::Bad;
    skipSpace(q, end);
    if (q == end)
        return Scan::More;
    if (*q != '>')
        return Scan::Bad;
    p = q + 1;
    return Scan::Done;
}

// An int between blanks, overflow-checked.
Scan integer(const char*& p, const char* end, int& out) {
    const char* q = p;
    skipSpace(q, end);
    if (q == end)
        return Scan::More;
    // Negative numbers are built by subtraction, because the int range reaches one further below
    // zero: for "-2147483648", v goes from -214748364 to -2147483640 and then, less 8, to the
    // smallest int. Negating a positive value at the end would overflow on the way.
    const bool negative = *q == '-';
    if (*q == '-' || *q == '+')
        ++q;
    const char* digits = q;
    int v = 0;
    for (; q < end && isDigit(*q); ++q) {
        const int d = *q - '0';
        if (__builtin_mul_overflow(v, 10, &v) ||
            (negative ? __builtin_sub_overflow(v, d, &v) : __builtin_add_overflow(v, d, &v)))
            return Scan::Bad;
    }
    // Digits that reach `end` may continue in the next receive, so "12" at the end is More and not
    // the number 12. This test precedes the one for missing digits, so a lone sign at the end also
    // waits.
    if (q == end)
        return Scan::More;
    if (q == digits)
        return Scan::Bad;
    skipSpace(q, end);
    if (q == end)
        return Scan::More;
    out = v;
    p = q;
    return Scan::Done;
}

// "<name>N</name>" without attributes.
Scan intElement(const char*& p, const char* end, const char* elementName, int& out) {
    const char* q = p;
    Tag tag;
    Scan s = startTag(q, end, tag);
    if (s != Scan::Done)
        return s;
    if (!tag.name.is(elementName) || tag.count != 0)
        return Scan::Bad;
    // `out` is written before the end tag is checked. If that tag is still incomplete, the element
    // is read again from its start and the same value is stored once more.
    s = integer(q, end, out);
    if (s == Scan::Done)
        s = endTag(q, end, elementName, std::strlen(elementName));
    if (s == Scan::Done)
        p = q;
    return s;
}

}  // namespace

MinimalReader::MinimalReader(unsigned char* value, std::size_t capacity, Vector items)
    : value_(value), capacity_(capacity), vector_(items) {
    // received() starts the data behind these bytes, so its move of the unread tail does not
    // overwrite them.
    std::memset(buffer_, 0, kHeadroom);
}

// Keeps the first reason: a later refusal leaves error_ alone. Returning Bad lets callers refuse
// and leave in one statement, and step() answers Bad from then on.
MinimalReader::Scan MinimalReader::refuse(const char* why) {
    if (step_ != Step::Refused)
        error_ = why;
    step_ = Step::Refused;
    return Scan::Bad;
}

// Binds a prefix to one of the known URIs and copies its name, since the receive buffer is reused.
// An unknown URI is recorded as Other, so its prefix resolves but matches no expected element. The
// size check has to come before the copy into the entry.
bool MinimalReader::declare(const char* prefix, std::size_t size, const char* uri, std::size_t uriSize) {
    if (size == 0 || size > kMaxName || uriSize == 0 || prefixCount_ == kMaxDeclarations ||
        std::memchr(prefix, ':', size))
        return false;
    const Text bound{uri, uriSize};
    Prefix& entry = prefixes_[prefixCount_++];
    std::memcpy(entry.name, prefix, size);
    entry.size = size;
    entry.uri = bound.is(kEnvelopeUri)   ? Uri::Envelope
                : bound.is(kEncodingUri) ? Uri::Encoding
                : bound.is(kInstanceUri) ? Uri::Instance
                : bound.is(kSchemaUri)   ? Uri::Schema
                : bound.is(kServiceUri)  ? Uri::Service
                                         : Uri::Other;
    return true;
}

// Splits a qualified name at its single colon and looks up the prefix: "xsd:unsignedByte" has 16
// bytes, a prefix of 3 and a local part of 12. Names without a prefix, with an empty half or with
// a second colon fail, and the outputs are then left untouched. `local` points into the caller's
// bytes.
bool MinimalReader::resolve(const char* qualified, std::size_t size, Uri& uri, const char*& local,
                            std::size_t& localSize) const {
    const char* colon = static_cast<const char*>(std::memchr(qualified, ':', size));
    if (!colon || colon == qualified || colon + 1 == qualified + size ||
        std::memchr(colon + 1, ':', static_cast<std::size_t>(qualified + size - colon - 1)))
        return false;
    const auto prefixSize = static_cast<std::size_t>(colon - qualified);
    for (std::size_t i = 0; i < prefixCount_; ++i) {
        const Prefix& entry = prefixes_[i];
        if (entry.size == prefixSize && std::memcmp(entry.name, qualified, prefixSize) == 0) {
            uri = entry.uri;
            local = colon + 1;
            localSize = size - prefixSize - 1;
            return true;
        }
    }
    return false;
}

// Copies the element's name for the check of its end tag, which may arrive after the buffer has
// been reused. closeOpen() and items() take the entry off again.
bool MinimalReader::push(const char* elementName, std::size_t size) {
    if (depth_ == kLevels || size > kMaxName)
        return false;
    std::memcpy(open_[depth_], elementName, size);
    openSize_[depth_++] = size;
    return true;
}

// Expects `n` new bytes directly behind the kept_ bytes left from the call before. The result is
// false once the reply is refused; true means just that nothing wrong has been seen so far, and
// finish() has to confirm the end.
bool MinimalReader::received(std::size_t n) {
    if (step_ == Step::Refused)
        return false;
    char* const data = buffer_ + kHeadroom;
    const char* p = data;
    const char* end = data + kept_ + n;
    Scan s;
    // Done means a step has moved on, so the loop goes round until a step lacks bytes or refuses.
    while ((s = step(p, end)) == Scan::Done) {
    }
    if (s == Scan::Bad)
        return false;
    kept_ = static_cast<std::size_t>(end - p);
    // Bounds what an unfinished token may occupy at the front of the buffer. Blanks skipped
    // between tags are already behind `p` and do not count.
    if (kept_ > kMaxToken) {
        refuse("a token longer than the reader keeps");
        return false;
    }
    // The tail may overlap its new place at the front, hence memmove.
    std::memmove(data, p, kept_);
    return true;
}

bool MinimalReader::finish() {
    if (step_ == Step::Refused)
        return false;
    if (step_ != Step::Trailing || kept_ != 0) {
        refuse("the reply ended before the Envelope's end");
        return false;
    }
    return true;
}

MinimalReader::Scan MinimalReader::step(const char*& p, const char* end) {
    Tag tag;
    Uri uri;
    const char* local;
    std::size_t localSize;
    // Compares by URI and local name, so the sender is free in its choice of prefixes.
    auto qualified = [&](Uri expected, const char* expectedLocal) {
        return resolve(tag.name.data, tag.name.size, uri, local, localSize) && uri == expected &&
               Text{local, localSize}.is(expectedLocal);
    };
    // A start tag at `p` after blanks: More, refused with `why`, or read
    // into `tag` with `q` behind it.
    const char* q = p;
    // Skips blanks on `p` itself, so they are not kept for the next receive, while the tag is read
    // with `q` and becomes final at the end of step().
    auto start = [&](const char* why) {
        skipSpace(p, end);
        q = p;
        const Scan s = startTag(q, end, tag);
        return s == Scan::Bad ? refuse(why) : s;
    };
    // Moves `p` directly, so the steps that use it return its result without passing through the
    // final assignment. The level is popped and the step changed on success alone, so an
    // incomplete end tag can be tried again.
    auto closeOpen = [&](Step next) {
        skipSpace(p, end);
        const Scan s = endTag(p, end, open_[depth_ - 1], openSize_[depth_ - 1]);
        if (s == Scan::Bad)
            return refuse("an end tag that does not close the open element");
        if (s == Scan::Done) {
            --depth_;
            step_ = next;
        }
        return s;
    };
    Scan s;
    switch (step_) {
    case Step::Declaration: {
        // The XML declaration, only at the reply's first byte.
        if (end - p < 5)
            return Scan::More;
        if (std::memcmp(p, "<?xml", 5) != 0) {
            step_ = Step::Envelope;
            return Scan::Done;
        }
        q = p + 5;
        if ((s = attributes(q, end, tag, true)) != Scan::Done)
            return s == Scan::Bad ? refuse("a malformed XML declaration") : s;
        // The order is fixed: version first, then encoding at index 1 if present, then standalone
        // as the last one. With version and standalone alone, index 1 is also the last and passes.
        if (tag.count == 0 || !tag.attributes[0].name.is("version") || !tag.attributes[0].value.is("1.0"))
            return refuse("an XML declaration without version 1.0");
        for (std::size_t i = 1; i < tag.count; ++i) {
            const Attribute& a = tag.attributes[i];
            const bool encoding = i == 1 && a.name.is("encoding") && (a.value.is("UTF-8") || a.value.is("utf-8"));
            const bool standalone =
                i + 1 == tag.count && a.name.is("standalone") && (a.value.is("yes") || a.value.is("no"));
            if (!encoding && !standalone)
                return refuse("an XML declaration other than UTF-8");
        }
        p = q;
        step_ = Step::Envelope;
        return Scan::Done;
    }
    case Step::Envelope:
        if ((s = start("a malformed Envelope start tag")) != Scan::Done)
            return s;
        // Its attributes are the reply's namespace declarations, and only those.
        for (std::size_t i = 0; i < tag.count; ++i) {
            const Attribute& a = tag.attributes[i];
            // The size test keeps the comparison inside the name and demands at least one byte
            // after "xmlns:"; a default namespace is refused too.
            if (a.name.size <= 6 || std::memcmp(a.name.data, "xmlns:", 6) != 0 ||
                !declare(a.name.data + 6, a.name.size - 6, a.value.data, a.value.size))
                return refuse("an Envelope attribute other than a prefix's declaration");
        }
        if (!qualified(Uri::Envelope, "Envelope") || !push(tag.name.data, tag.name.size))
            return refuse("no SOAP 1.1 Envelope");
        step_ = Step::Body;
        break;
    case Step::Body:
        if ((s = start("a malformed Body start tag")) != Scan::Done)
            return s;
        // No attributes are allowed here, so no new prefix can appear and the Envelope's
        // declarations hold for the whole reply.
        if (tag.count != 0 || !qualified(Uri::Envelope, "Body") || !push(tag.name.data, tag.name.size))
            return refuse("no Body");
        step_ = Step::Response;
        break;
    case Step::Response:
        if ((s = start("a malformed response start tag")) != Scan::Done)
            return s;
        if (tag.count != 0 || !qualified(Uri::Service, "ByteArrayResponse") || !push(tag.name.data, tag.name.size))
            return refuse("no configuration-value response");
        step_ = Step::Status;
        break;
    case Step::Status:
        if ((s = start("a malformed status start tag")) != Scan::Done)
            return s;
        if (tag.count != 0 || !tag.name.is("sResponse") || !push(tag.name.data, tag.name.size))
            return refuse("no status");
        step_ = Step::ReturnValue;
        break;
    case Step::ReturnValue:
    case Step::Syserrno: {
        // Taken before step_ changes, because it selects the element name, the target field and
        // the following step.
        const bool first = step_ == Step::ReturnValue;
        skipSpace(p, end);
        q = p;
        s = intElement(q, end, first ? "iReturnValue" : "syserrno", first ? returnValue_ : syserrno_);
        if (s != Scan::Done)
            return s == Scan::Bad ? refuse("a malformed status value") : s;
        step_ = first ? Step::Syserrno : Step::StatusEnd;
        break;
    }
    case Step::StatusEnd: return closeOpen(Step::Array);
    case Step::Array: {
        if ((s = start("a malformed array start tag")) != Scan::Done)
            return s;
        if (!tag.name.is("sArray") || !push(tag.name.data, tag.name.size))
            return refuse("no byte array");
        bool sized = false;
        for (std::size_t i = 0; i < tag.count; ++i) {
            const Attribute& a = tag.attributes[i];
            if (!resolve(a.name.data, a.name.size, uri, local, localSize))
                return refuse("an array attribute without a declared prefix");
            const Text name{local, localSize};
            Uri valueUri;
            const char* valueLocal;
            std::size_t valueSize;
            if (uri == Uri::Instance && name.is("type")) {
                if (!resolve(a.value.data, a.value.size, valueUri, valueLocal, valueSize) ||
                    valueUri != Uri::Encoding || !Text{valueLocal, valueSize}.is("Array"))
                    return refuse("an array of another type");
                continue;
            }
            // "xsd:unsignedByte[N]": N items of the value.
            const char* open = static_cast<const char*>(std::memchr(a.value.data, '[', a.value.size));
            // The order of the tests matters: an empty value has no '[', so `!open` stops the
            // chain before the last byte is read at size - 1.
            if (uri != Uri::Encoding || !name.is("arrayType") || !open || a.value.data[a.value.size - 1] != ']' ||
                !resolve(a.value.data, static_cast<std::size_t>(open - a.value.data), valueUri, valueLocal,
                         valueSize) ||
                valueUri != Uri::Schema || !Text{valueLocal, valueSize}.is("unsignedByte"))
                return refuse("an array attribute other than a byte array's type and size");
            std::size_t size = 0;
            const char* digit = open + 1;
            // Runs from behind '[' to before the final ']': "[32]" gives 3, then 32. A second
            // dimension such as "[3][4]" fails on the inner ']', and the overflow checks stop a
            // size that would wrap.
            for (; digit < a.value.data + a.value.size - 1; ++digit) {
                if (!isDigit(*digit) || __builtin_mul_overflow(size, 10, &size) ||
                    __builtin_add_overflow(size, static_cast<std::size_t>(*digit - '0'), &size))
                    return refuse("a malformed array size");
            }
            // This bound protects the buffer: items() stores while count is below the declared
            // size, which is at most capacity_. "[0]" is accepted and announces an empty array.
            if (digit == open + 1 || size > capacity_)
                return refuse("an array size without digits or beyond the value's buffer");
            declared_ = size;
            sized = true;
        }
        if (!sized)
            return refuse("an array without its size");
        step_ = Step::Items;
        break;
    }
    case Step::Items: return items(p, end);
    case Step::ResponseEnd: return closeOpen(Step::BodyEnd);
    case Step::BodyEnd: return closeOpen(Step::EnvelopeEnd);
    case Step::EnvelopeEnd: return closeOpen(Step::Trailing);
    case Step::Trailing: skipSpace(p, end); return p == end ? Scan::More : refuse("content after the Envelope");
    case Step::Refused: return Scan::Bad;
    }
    // Reached by steps that read a start tag or a status value; with this the token is consumed.
    // An earlier return with More leaves `p` at the token's first byte.
    p = q;
    return Scan::Done;
}

// "<item>N</item>" after "<item>N</item>", N from 0 to 255 between blanks,
// up to the array's end tag. The loop works on locals (a store through the
// value's bytes may alias any member). The vector reader takes what it can
// of each run first; where it takes nothing (the run's last items before
// the receive's end, an item of another form), the next kScalarItems go the
// scalar way before it tries again.
MinimalReader::Scan MinimalReader::items(const char*& p, const char* end) {
    const char* at = p;
    unsigned char* const value = value_;
    const std::size_t declared = declared_;
    std::size_t count = count_;
    Scan s = Scan::More;
    const char* why = nullptr;
    constexpr std::size_t kScalarItems = 16;
    // Starts at the current count, so each call tries the vector reader at once, even if the
    // previous call ended in a scalar stretch.
    std::size_t vectorFrom = count;
    for (;;) {
        if (vector_ != Vector::Scalar && count >= vectorFrom) {
            // The limit passed is what the declared size leaves, so the count cannot be meant to
            // pass it; taken items add to the same count as the scalar ones.
            const std::size_t taken = itemRun(vector_, at, end, value + count, declared - count);
            count += taken;
            if (taken == 0)
                vectorFrom = count + kScalarItems;
        }
        // The items as the module writes them, "<item>N</item>" with one to
        // three digits and nothing between, read where the longest of them
        // stands whole; anything else goes the general way below.
        if (end - at >= kLongestPlainItem && std::memcmp(at, "<item>", 6) == 0) {
            const char* d = at + 6;
            // The result is unsigned, so a byte below '0' wraps to a huge number and the single
            // test `<= 9` rejects both sides. Reading all three is within bounds, as 16 bytes are
            // known to be there.
            const unsigned d0 = static_cast<unsigned char>(d[0]) - '0';
            const unsigned d1 = static_cast<unsigned char>(d[1]) - '0';
            const unsigned d2 = static_cast<unsigned char>(d[2]) - '0';
            unsigned v = d0;
            int digits = 0;
            if (d0 <= 9) {
                digits = 1;
                if (d1 <= 9) {
                    v = v * 10 + d1;
                    digits = 2;
                    if (d2 <= 9) {
                        v = v * 10 + d2;
                        digits = 3;
                    }
                }
            }
            // Failing here is not yet an error: "256", a surplus item or blanks before the end tag
            // fall through to the general way, which accepts the item or names the reason.
            if (digits && v <= 255 && count < declared && std::memcmp(d + digits, "</item>", 7) == 0) {
                value[count++] = static_cast<unsigned char>(v);
                at = d + digits + 7;
                continue;
            }
        }
        // From here `at` stays on the item's '<' until the item is complete. A break without a
        // reason leaves `s` at More, and the item is read again from there with the next receive.
        skipSpace(at, end);
        const char* q = at;
        if (end - q < 2)
            break;
        if (q[0] != '<') {
            why = "text in the array";
            break;
        }
        if (q[1] == '/') {
            s = endTag(q, end, open_[depth_ - 1], openSize_[depth_ - 1]);
            if (s == Scan::Bad) {
                why = "an end tag that does not close the array";
            } else if (s == Scan::Done) {
                // A surplus item is refused when it is met, so a difference here can only be a
                // shortage.
                if (count != declared) {
                    why = "fewer items than the array's size";
                } else {
                    --depth_;
                    at = q;
                    step_ = Step::ResponseEnd;
                }
            }
            break;
        }
        if (end - q < 5)
            break;
        // Four letters suffice: for "<items>" the check for '>' below meets the 's' and refuses
        // it.
        if (std::memcmp(q + 1, "item", 4) != 0) {
            why = "an array element other than an item";
            break;
        }
        q += 5;
        skipSpace(q, end);
        if (q == end)
            break;
        if (*q++ != '>') {
            why = "a malformed item start tag";
            break;
        }
        skipSpace(q, end);
        const char* digits = q;
        unsigned v = 0;
        // Leaving at the first value above 255 keeps `v` from overflowing however many digits
        // follow. Leading zeros are accepted, so "007" gives 7.
        for (; q < end && isDigit(*q); ++q) {
            v = v * 10 + static_cast<unsigned>(*q - '0');
            if (v > 255)
                break;
        }
        if (v > 255) {
            why = "an item above 255";
            break;
        }
        if (q == end)
            break;
        if (q == digits) {
            why = "an item without digits";
            break;
        }
        skipSpace(q, end);
        if (end - q < 7)
            break;
        if (std::memcmp(q, "</item", 6) != 0) {
            why = "a malformed item end tag";
            break;
        }
        q += 6;
        skipSpace(q, end);
        if (q == end)
            break;
        if (*q++ != '>') {
            why = "a malformed item end tag";
            break;
        }
        // Checked right before the store, so the write stays within the declared size on this path
        // as well.
        if (count == declared) {
            why = "more items than the array's size";
            break;
        }
        value[count++] = static_cast<unsigned char>(v);
        at = q;
    }
    // Each way out of the loop comes through here, so finished items are kept and an unfinished
    // one is neither counted nor consumed. A reason takes precedence over `s`, which may be Done
    // when the array closed too early.
    count_ = count;
    p = at;
    return why ? refuse(why) : s;
}

}  // namespace kavorm::bench
