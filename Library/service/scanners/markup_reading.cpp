#include "service/scanners/markup_reading.h"

#include "service/limits.h"
#include "service/scanners/attribute_names.h"
#include "service/scanners/quiet_blocks.h"

#include <algorithm>
#include <cstring>

#if defined(__i386__) || defined(__x86_64__)
#  include <emmintrin.h>
#  define KAVORM_X86 1
#endif

namespace kavorm::markup {
namespace {

bool blank(unsigned char c) { return c <= 32; }

// Bytes the start-tag reader takes raw where the rest of the runtime (its
// content skipping, its literal reader) would see markup.
bool markupStart(unsigned char c) { return c == '<' || c == '&'; }

}  // namespace

// The runtime's comparison of an encoding name with a pattern (soap_tag_cmp):
// letter case ignored one way or the other, "-" in the pattern stands for
// any character, "*" for any run; the name ends at its end or at a quote.
static bool encodingIs(const char* s, const char* end, const char* t) {
    const char* a = nullptr;
    const char* b = nullptr;
    for (;;) {
        int c1 = s < end ? static_cast<unsigned char>(*s) : 0;
        int c2 = static_cast<unsigned char>(*t);
        if (!c1 || c1 == '"')
            break;
        if (c2 != '-') {
            if (c1 < c2) {
                if (c1 >= 'A' && c1 <= 'Z')
                    c1 += 'a' - 'A';
            } else if (c1 > c2) {
                if (c2 >= 'A' && c2 <= 'Z')
                    c2 += 'a' - 'A';
            }
            if (c2 == '*') {
                c2 = static_cast<unsigned char>(*++t);
                if (!c2)
                    return true;
                a = s;
                b = t;
                continue;
            }
            if (c1 != c2) {
                if (!a)
                    return false;
                s = ++a;
                t = b;
                continue;
            }
        }
        ++s;
        ++t;
    }
    return (*t == '*' && !t[1]) || !*t;
}

void Reading::endInstruction() {
    // The runtime reads the declaration's encoding ("<?xml ... encoding=...")
    // from the first 63 characters of any instruction its tokenizer skips:
    // ISO-8859 or Latin text is then read byte for byte, UTF-8 decoded again.
    // It reads every blank as " ".
    for (unsigned char i = 0; i < instructionLength_; ++i)
        if (blank(static_cast<unsigned char>(instruction_[i])))
            instruction_[i] = ' ';
    const char* text = instruction_;
    const char* end = instruction_ + instructionLength_;
    if (instructionLength_ < 4 || std::memcmp(text, "xml ", 4) != 0)
        return;
    static const char kEncoding[] = " encoding=";
    const char* at = std::search(text, end, kEncoding, kEncoding + sizeof kEncoding - 1);
    if (at == end || end - at <= 10)
        return;
    const char* value = at + 11;
    // Before the first tag only the element reader reads (a literal read,
    // whose instructions leave the encoding as it is, begins inside a fault).
    if (encodingIs(value, end, "iso-8859-*") || encodingIs(value, end, "latin*"))
        latin_ = latin_ || !tagSeen_;
    else if (encodingIs(value, end, "utf-8*"))
        latin_ = false;
}

bool Reading::stepUtf8(unsigned char c) {
    // The runtime decodes UTF-8 checking only the first trailing byte and
    // taking the others as they come; wherever that and a byte-wise reading
    // could differ (a trailing byte that is not one), the reply is refused.
    if (utf8Left_) {
        --utf8Left_;
        if (c == 0xBF && bomLead_)
            latin_ = false;  // a byte-order mark makes the runtime decode UTF-8 again
        return (c & 0xC0) == 0x80 || latin_;
    }
    if (utf8Lead_) {
        const unsigned char lead = utf8Lead_;
        utf8Lead_ = 0;
        if ((c & 0xC0) == 0x80) {
            utf8Left_ = lead < 0xE0 ? 0 : lead < 0xF0 ? 1 : lead < 0xF8 ? 2 : lead < 0xFC ? 3 : 4;
            bomLead_ = lead == 0xEF && c == 0xBB;
            return true;
        }
    }
    if (c >= 0xC0)
        utf8Lead_ = c;
    return true;
}

bool Reading::addLiteral(const LiteralReader& r) {
    for (size_t i = 0; i < literalCount_; ++i)
        if (literals_[i] == r)
            return true;
    if (literalCount_ == kMaxLiterals)
        return false;
    literals_[literalCount_++] = r;
    return true;
}

bool Reading::stepLiteral(LiteralReader& r, unsigned char c, bool elementWasText) {
    switch (r.cdataEnd) {
    case CdataEnd::None: break;
    case CdataEnd::Name:
    case CdataEnd::NameBracket:
    case CdataEnd::NameBrackets:
        if (c == '>' && r.cdataEnd == CdataEnd::NameBrackets) {
            r.cdataEnd = CdataEnd::Token;  // "]]>" ends the CDATA: the name goes on tokenized
            break;
        }
        r.cdataEnd = blank(c)                       ? CdataEnd::Blank
                     : c != ']'                     ? CdataEnd::Name
                     : r.cdataEnd == CdataEnd::Name ? CdataEnd::NameBracket
                                                    : CdataEnd::NameBrackets;
        break;
    case CdataEnd::Blank:
        r.cdataEnd = blank(c) ? CdataEnd::Blank : c == ']' ? CdataEnd::BlankBracket : CdataEnd::None;
        break;
    case CdataEnd::BlankBracket: r.cdataEnd = c == ']' ? CdataEnd::BlankBrackets : CdataEnd::None; break;
    case CdataEnd::BlankBrackets: r.cdataEnd = c == '>' ? CdataEnd::TokenBlank : CdataEnd::None; break;
    case CdataEnd::Token:
    case CdataEnd::TokenBlank:
        // Out of the CDATA the end tag is read through the tokenizer: ">"
        // ends it, and the element reader reads on from there; a markup
        // token or another character after the blanks is a syntax error
        // (the runtime stops). So is a reference, unless it is one of the
        // tokenizer's own ">" (a negative number), which the element reader
        // refuses where it reads the same reference from text.
        if (c == '&') {
            if (element_ != Element::Text)
                return false;
            r.cdataEnd = CdataEnd::None;
        } else if (c == '>')
            r.cdataEnd = CdataEnd::Ended;
        else if (c == '<')
            r.cdataEnd = r.cdataEnd == CdataEnd::Token ? CdataEnd::TokenLess : CdataEnd::TokenBlankLess;
        else if (blank(c))
            r.cdataEnd = CdataEnd::TokenBlank;
        else if (r.cdataEnd == CdataEnd::TokenBlank || c == '"' || c == '\'')
            r.cdataEnd = CdataEnd::None;
        break;
    case CdataEnd::TokenLess:
    case CdataEnd::TokenBlankLess:
        if (blank(c))
            break;
        if (c == '!' || c == '?' || c == '%') {
            // The tokenizer skips this markup as the element reader does
            // when it reads it from text, then reads the name (or blanks)
            // on; CDATA opened here goes on with the name in CDATA mode.
            if (element_ != Element::Less || context_ != Element::Text)
                return false;
            r.cdataEnd = r.cdataEnd == CdataEnd::TokenLess ? CdataEnd::TokenSkip : CdataEnd::TokenBlankSkip;
        } else {
            r.cdataEnd = CdataEnd::None;  // "</" or "<": the end tag has no ">"
        }
        break;
    case CdataEnd::TokenSkip:
    case CdataEnd::TokenBlankSkip: break;  // (settled by follow())
    case CdataEnd::Ended: break;           // (settled by follow())
    }
    switch (r.state) {
    case Literal::Text:
        if (c == '<')
            r.state = Literal::Less, r.elementWasText = elementWasText;
        return true;
    case Literal::Less:
        // Only "<" waits with what the element reader was doing.
        elementWasText = r.elementWasText;
        r.elementWasText = false;
        if (c == '/') {
            // The literal may end here: the element reader takes "</" on.
            r.state = Literal::Text;
            if (r.begunInCdata)
                r.cdataEnd = CdataEnd::Name;
            else if (!elementWasText)
                return false;
            return true;
        }
        if (c == '!') {
            r.state = Literal::Bang;
            return true;
        }
        if (c == '?') {
            r.state = Literal::Instruction;
            return true;
        }
        // A literal read of an element's content may end at its next "<".
        if (!r.begunInCdata && !elementWasText)
            return false;
        r.state = Literal::Text;
        break;  // c is read again
    case Literal::Bang:
        if (c == '[') {
            r.state = Literal::CdataOpen;
            return true;
        }
        if (c == '-') {
            r.state = Literal::BangDash;
            return true;
        }
        r.state = Literal::Text;
        break;
    case Literal::BangDash:
        if (c == '-') {
            r.state = Literal::CommentDash;  // this "-" is read again as the comment's first
            return true;
        }
        r.state = Literal::Text;
        break;
    case Literal::CdataOpen:
        if (c == '[')
            r.state = Literal::Cdata;
        return true;
    case Literal::Cdata:
        if (c == ']')
            r.state = Literal::CdataBracket;
        return true;
    case Literal::CdataBracket: r.state = c == ']' ? Literal::CdataBrackets : Literal::Cdata; return true;
    case Literal::CdataBrackets:
        if (c != ']')
            r.state = c == '>' ? Literal::Text : Literal::Cdata;
        return true;
    case Literal::Comment:
        if (c == '-')
            r.state = Literal::CommentDash;
        return true;
    case Literal::CommentDash: r.state = c == '-' ? Literal::CommentDashes : Literal::Comment; return true;
    case Literal::CommentDashes:
        if (c != '-')
            r.state = c == '>' ? Literal::Text : Literal::Comment;
        return true;
    case Literal::Instruction:
        if (c == '?')
            r.state = Literal::InstructionMark;
        return true;
    case Literal::InstructionMark:
        if (c != '?')
            r.state = c == '>' ? Literal::Text : Literal::Instruction;
        return true;
    }
    // The byte after "<", "<!" or "<!-" read again as text.
    if (c == '<')
        r.state = Literal::Less, r.elementWasText = false;
    return true;
}

bool Reading::beginLiteralInCdata(unsigned char c) {
    // The first character of CDATA in content (a "]" too): a literal read
    // may begin with it, reading on from `c`.
    cdataFresh_ = false;
    LiteralReader r{Literal::Text, true, false, CdataEnd::None};
    return stepLiteral(r, c, false) && addLiteral(r);
}

void Reading::startName(unsigned char c) {
    name_[0] = c;
    nameLength_ = 1;
    element_ = Element::AttributeName;
}

bool Reading::finishName(AttributeNames& names) { return names.addName(name_, nameLength_); }

bool Reading::deliver(unsigned char c, AttributeNames&) {
    // A raw character of CDATA to the context the tokenizer reads for.
    switch (context_) {
    case Element::AfterEquals:
        if (!blank(c))
            return false;  // a value without quotes
        return true;
    case Element::EndName:
        if (blank(c))
            context_ = Element::EndBlank;
        return true;
    case Element::EndBlank:
        if (!blank(c))
            context_ = Element::Text;  // not an end tag: the runtime stops reading
        return true;
    default: return true;  // text, or a value's characters
    }
}

bool Reading::endReference() {
    // Negative numeric references can make the runtime's markup tokens
    // ("<", "</", ">", quotes, the end of input): refused.
    if (referenceNumeric_ && referenceNegative_)
        return false;
    switch (context_) {
    case Element::AfterEquals: return false;  // a value without quotes
    case Element::EndName:
    case Element::EndBlank: element_ = Element::Text; return true;  // not an end tag
    default: element_ = context_; return true;
    }
}

bool Reading::less(unsigned char c, AttributeNames& names) {
    // The tokenizer after "<" and blanks: markup it skips, or a start or end
    // tag for the context.
    if (blank(c))
        return true;
    switch (c) {
    case '!': element_ = Element::Bang; return true;
    case '?': element_ = Element::Instruction, instructionLength_ = 0; return true;
    case '%': element_ = Element::Skip, depth_ = 1; return true;
    default: break;
    }
    if (context_ == Element::AfterEquals || context_ == Element::ValueDouble || context_ == Element::ValueSingle)
        return false;  // "<" in a value: the runtime's skipping readers take it as a tag
    if (c == '/') {
        element_ = Element::EndName;
        return true;
    }
    tagSeen_ = true;
    return enter(Element::TagName, c, names);
}

bool Reading::enter(Element state, unsigned char c, AttributeNames& names) {
    element_ = state;
    if (state == Element::Skip)
        depth_ = 1;
    return stepElement(c, names);
}

bool Reading::stepElement(unsigned char c, AttributeNames& names) {
    switch (element_) {
    case Element::Text:
    case Element::AfterEquals:
    case Element::ValueDouble:
    case Element::ValueSingle:
    case Element::EndName:
    case Element::EndBlank:
        if (c == '<') {
            context_ = element_, element_ = Element::Less;
            return true;
        }
        if (c == '&') {
            context_ = element_, element_ = Element::Reference;
            referenceLength_ = 0, referenceNumeric_ = referenceNegative_ = false;
            return true;
        }
        switch (element_) {
        case Element::AfterEquals:
            if (c == '"')
                element_ = Element::ValueDouble;
            else if (c == '\'')
                element_ = Element::ValueSingle;
            else if (!blank(c))
                return false;  // a value without quotes: the runtime then reads on from its end
            return true;
        case Element::ValueDouble:
            if (c == '"')
                element_ = Element::TagBlank;
            return true;
        case Element::ValueSingle:
            if (c == '\'')
                element_ = Element::TagBlank;
            return true;
        case Element::EndName:
            if (c == '>')
                element_ = Element::Text;
            else if (blank(c))
                element_ = Element::EndBlank;
            return true;
        case Element::EndBlank:
            if (!blank(c))
                element_ = Element::Text;  // ">", or not an end tag (the runtime stops)
            return true;
        default: return true;
        }
    case Element::Less: return less(c, names);
    case Element::Bang:
        if (c == '[') {
            element_ = Element::CdataOpen;
            return true;
        }
        if (c == '-') {
            element_ = Element::BangDash;
            return true;
        }
        return enter(Element::Skip, c, names);
    case Element::BangDash:
        if (c == '-') {
            element_ = Element::Comment;
            return true;
        }
        return enter(Element::Skip, c, names);
    case Element::Comment:
        if (c == '-')
            element_ = Element::CommentDash;
        return true;
    case Element::CommentDash:
        // The byte after a single "-" is taken without a look.
        if (c == '-')
            element_ = Element::Skip, depth_ = 1;
        else
            element_ = Element::Comment;
        return true;
    case Element::Instruction:
        if (c == '?') {
            endInstruction();
            element_ = Element::Skip, depth_ = 1;
        } else if (instructionLength_ < kInstructionBytes) {
            instruction_[instructionLength_++] = static_cast<char>(c);
        }
        return true;
    case Element::Skip:
        if (c == '<')
            ++depth_;
        else if (c == '>' && --depth_ == 0)
            element_ = context_;
        return true;
    case Element::CdataOpen:
        if (c == '[')
            element_ = Element::Cdata, cdataFresh_ = context_ == Element::Text;
        return true;
    case Element::Cdata:
        if (c == ']') {
            element_ = Element::CdataBracket;
            return true;
        }
        if (cdataFresh_ && !blank(c) && !beginLiteralInCdata(c))
            return false;
        return deliver(c, names);
    case Element::CdataBracket:
        if (c == ']') {
            element_ = Element::CdataBrackets;
            return true;
        }
        element_ = Element::Cdata;
        if (cdataFresh_ && !beginLiteralInCdata(c))
            return false;
        return deliver(']', names) && stepElement(c, names);
    case Element::CdataBrackets:
        if (c == '>') {
            element_ = context_;
            return true;
        }
        if (cdataFresh_ && !beginLiteralInCdata(c))
            return false;
        if (!deliver(']', names))
            return false;
        if (c == ']')
            return true;
        element_ = Element::Cdata;
        return deliver(']', names) && stepElement(c, names);
    case Element::Reference:
        if (c == ';')
            return endReference();
        if (referenceLength_ == 0)
            referenceNumeric_ = c == '#';
        else if (c == '-')
            referenceNegative_ = true;
        if (++referenceLength_ == limits::kMaxReferenceCharacters)
            return endReference();
        return true;
    case Element::TagName:
        if (c == '>')
            element_ = Element::Text;
        else if (c == '/')
            element_ = Element::Slash;
        else if (blank(c))
            element_ = Element::TagBlank;
        else if (markupStart(c))
            return false;
        return true;
    case Element::TagBlank:
    case Element::AfterName:
        if (blank(c))
            return true;
        if (c == '>')
            element_ = Element::Text;
        else if (c == '/')
            element_ = Element::Slash;
        else if (c == '=')
            element_ = Element::AfterEquals;  // after a value: no name (the runtime fails)
        else if (markupStart(c))
            return false;
        else
            startName(c);
        return true;
    case Element::AttributeName:
        if (c == '=' || c == '>' || c == '/' || blank(c)) {
            if (!finishName(names))
                return false;
            element_ = afterName(c);
            return true;
        }
        if (markupStart(c))
            return false;
        if (nameLength_ < kNameBytes)
            name_[nameLength_++] = c;
        return true;
    case Element::Slash:
        if (blank(c))
            return true;
        if (markupStart(c))
            return false;
        element_ = Element::Text;  // whatever it is, it ends the tag
        return true;
    }
    return true;
}

bool Reading::settleEndTags() {
    // End tags read in CDATA mode, where they follow the element reader:
    // one the tokenizer ended at this ">" leaves the element reader in text,
    // where this one must stand too; markup the tokenizer skipped inside one
    // ends where the element reader is back in text, or opens CDATA.
    for (size_t i = 0; i < literalCount_; ++i) {
        CdataEnd& end = literals_[i].cdataEnd;
        switch (end) {
        case CdataEnd::Ended:
            if (element_ != Element::Text)
                return false;
            end = CdataEnd::None;
            break;
        case CdataEnd::TokenSkip:
        case CdataEnd::TokenBlankSkip: {
            const bool name = end == CdataEnd::TokenSkip;
            if (element_ == Element::Text)
                end = name ? CdataEnd::Token : CdataEnd::TokenBlank;
            else if (element_ == Element::Cdata)
                end = name ? CdataEnd::Name : CdataEnd::Blank;
            break;
        }
        default: break;
        }
    }
    return true;
}

void Reading::dropRepeatedLiterals() {
    for (size_t i = 1; i < literalCount_; ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (literals_[j] == literals_[i]) {
                literals_[i--] = literals_[--literalCount_];
                break;
            }
        }
    }
}

Reading::Quiet Reading::quietReaders() const {
    Quiet quiet = Quiet::Plain;
    for (size_t i = 0; i < literalCount_; ++i) {
        const LiteralReader& r = literals_[i];
        if (r.state != Literal::Text || r.elementWasText)
            return Quiet::No;
        if (!r.begunInCdata)
            continue;  // (its end-tag watch is never open)
        if (r.cdataEnd != CdataEnd::None && r.cdataEnd != CdataEnd::Name && r.cdataEnd != CdataEnd::Blank)
            return Quiet::No;
        quiet = Quiet::AfterCdata;
    }
    return quiet;
}

void Reading::passCdataReaders(const unsigned char* bytes, size_t n) {
    // Bytes without blanks and "]", each reader in text before and after
    // them: a reader watching an end tag's name goes on watching it; the
    // others watch one from the bytes' first "</" on.
    bool endTag = false, looked = false;
    for (size_t i = 0; i < literalCount_; ++i) {
        LiteralReader& r = literals_[i];
        if (!r.begunInCdata || r.cdataEnd == CdataEnd::Name)
            continue;
        if (!looked) {
            for (size_t k = 0; k + 1 < n && !endTag; ++k)
                endTag = bytes[k] == '<' && bytes[k + 1] == '/';
            looked = true;
        }
        r.cdataEnd = endTag ? CdataEnd::Name : CdataEnd::None;
    }
    dropRepeatedLiterals();
}

namespace {

// The bytes that end a run, a set for each place a run is read in: each
// holds every byte from 0x80 (UTF-8 goes byte by byte) and every byte the
// byte-wise reading does more with than pass it. at(v) marks them in 16
// bytes (the byte's top bit: a byte from 0x80 or one compared equal).
#ifdef KAVORM_X86
#  if defined(__SSE2__)
#    define KAVORM_SSE2_INLINE __attribute__((always_inline)) inline
#  else
#    define KAVORM_SSE2_INLINE __attribute__((target("sse2"), always_inline)) inline
#  endif
KAVORM_SSE2_INLINE __m128i eq(__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); }
// Blanks and bytes from 0x80: below 33 as signed bytes.
KAVORM_SSE2_INLINE __m128i blankOrHigh(__m128i v) { return _mm_cmplt_epi8(v, _mm_set1_epi8(33)); }
KAVORM_SSE2_INLINE __m128i any(__m128i a, __m128i b) { return _mm_or_si128(a, b); }
#  define KAVORM_STOPS(expression) \
    KAVORM_SSE2_INLINE static __m128i at(__m128i v) { return expression; }
#else
#  define KAVORM_STOPS(expression)
#endif

struct TextStops {  // a tag or a reference begins
    static bool at(unsigned char c) { return c == '<' || c == '&' || c >= 0x80; }
    KAVORM_STOPS(any(any(eq(v, '<'), eq(v, '&')), v))
};
struct TagNameStops {
    static bool at(unsigned char c) { return c <= 32 || c >= 0x80 || c == '>' || c == '/' || c == '<' || c == '&'; }
    KAVORM_STOPS(any(any(blankOrHigh(v), eq(v, '>')), any(eq(v, '/'), any(eq(v, '<'), eq(v, '&')))))
};
struct AttributeNameStops {
    static bool at(unsigned char c) { return TagNameStops::at(c) || c == '='; }
    KAVORM_STOPS(any(TagNameStops::at(v), eq(v, '=')))
};
struct EndNameStops {  // tokenized: "<" and "&" are markup there
    static bool at(unsigned char c) { return c <= 32 || c >= 0x80 || c == '>' || c == '<' || c == '&'; }
    KAVORM_STOPS(any(any(blankOrHigh(v), eq(v, '>')), any(eq(v, '<'), eq(v, '&'))))
};
template <char kQuote>
struct ValueStops {  // tokenized too
    static bool at(unsigned char c) { return c == kQuote || c == '<' || c == '&' || c >= 0x80; }
    KAVORM_STOPS(any(any(eq(v, kQuote), eq(v, '<')), any(eq(v, '&'), v)))
};
struct InstructionStops {
    static bool at(unsigned char c) { return c == '?' || c >= 0x80; }
    KAVORM_STOPS(any(eq(v, '?'), v))
};
struct CommentStops {
    static bool at(unsigned char c) { return c == '-' || c >= 0x80; }
    KAVORM_STOPS(any(eq(v, '-'), v))
};

#undef KAVORM_STOPS

size_t pastBlanks(const unsigned char* bytes, size_t k, size_t n) {
    while (k < n && blank(bytes[k]))
        ++k;
    return k;
}

// How runs are found: find<S>(bytes, k, n) is the offset of the first byte
// from bytes[k] that S stops at (n if none), never looking outside
// bytes[0 .. n).
struct NoRuns {  // the byte-wise reading alone
    static constexpr bool kRuns = false;
};

struct ByteRuns {
    static constexpr bool kRuns = true;
    template <class S>
    static size_t find(const unsigned char* bytes, size_t k, size_t n) {
        while (k < n && !S::at(bytes[k]))
            ++k;
        return k;
    }
};

#ifdef KAVORM_X86
// Inlined where the compiler may use SSE2 everywhere (x86-64); the 32-bit
// DLL calls it only where the processor has it (quiet_blocks.h).
#  if defined(__SSE2__)
#    define KAVORM_SSE2_FIND __attribute__((always_inline)) inline
#  else
#    define KAVORM_SSE2_FIND __attribute__((target("sse2"), noinline))
#  endif
template <class S>
KAVORM_SSE2_FIND size_t findSse2(const unsigned char* bytes, size_t k, size_t n) {
    for (; n - k >= 16; k += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + k));
        if (const unsigned stops = static_cast<unsigned>(_mm_movemask_epi8(S::at(v))))
            return k + static_cast<size_t>(__builtin_ctz(stops));
    }
    if (k == n)
        return n;
    if (n >= 16) {
        // The last 16 bytes, of which those before bytes[k] were looked at.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + n - 16));
        const unsigned stops = static_cast<unsigned>(_mm_movemask_epi8(S::at(v))) >> (16 - (n - k));
        return stops ? k + static_cast<size_t>(__builtin_ctz(stops)) : n;
    }
    return ByteRuns::find<S>(bytes, k, n);
}
#  undef KAVORM_SSE2_FIND
#  undef KAVORM_SSE2_INLINE

struct VectorRuns {
    static constexpr bool kRuns = true;
    template <class S>
    static size_t find(const unsigned char* bytes, size_t k, size_t n) {
        return findSse2<S>(bytes, k, n);
    }
};
#endif

}  // namespace

void Reading::passBlocks(const unsigned char* bytes, size_t n) {
    // Bytes passed in blocks hold no blank, "!", "?" or "%": a "<" there
    // begins a start tag unless a "/" follows.
    for (size_t k = 0; !tagSeen_ && k + 1 < n; ++k)
        tagSeen_ = bytes[k] == '<' && bytes[k + 1] != '/';
    blockBytes_ += n;
}

size_t Reading::passAfterCdata(const unsigned char* bytes, size_t n) {
    if (element_ != Element::Text)
        return 0;
    const size_t k = quietPrefix(bytes, n, true);
    if (k) {
        passBlocks(bytes, k);
        passCdataReaders(bytes, k);
    }
    return k;
}

// Where the element reader stands after the byte that ends a name.
Reading::Element Reading::afterName(unsigned char c) {
    return c == '=' ? Element::AfterEquals : c == '>' ? Element::Text : c == '/' ? Element::Slash : Element::AfterName;
}

__attribute__((always_inline)) inline size_t Reading::endRun(Element run, const unsigned char* bytes, size_t k,
                                                             size_t n, AttributeNames& names, bool& refused) {
    const unsigned char c = bytes[k];
    if (c >= 0x80)
        return 0;
    switch (run) {
    case Element::Text: {
        // "<" and a name's first byte, or "</": the literal reader is in
        // text again after them, as before. "<?": both are in the
        // instruction.
        const unsigned char next = n - k >= 2 ? bytes[k + 1] : 0;
        if (c != '<' || blank(next) || next >= 0x80 || next == '!' || next == '%' || markupStart(next))
            return 0;
        context_ = Element::Text;
        if (next == '?') {
            element_ = Element::Instruction;
            instructionLength_ = 0;
            literals_[0].state = Literal::Instruction;
        } else if (next == '/') {
            element_ = Element::EndName;
        } else {
            tagSeen_ = true;
            element_ = next == '>' ? Element::Text : Element::TagName;
        }
        return 2;
    }
    case Element::TagName:
        if (c != '>' && c != '/' && !blank(c))
            return 0;
        element_ = c == '>' ? Element::Text : c == '/' ? Element::Slash : Element::TagBlank;
        return 1;
    case Element::TagBlank:
    case Element::AfterName:
        if (markupStart(c))
            return 0;
        if (c == '>' || c == '/' || c == '=')
            element_ = c == '>' ? Element::Text : c == '/' ? Element::Slash : Element::AfterEquals;
        else
            startName(c);
        return 1;
    case Element::AttributeName:
        if (markupStart(c))
            return 0;
        if (!finishName(names)) {
            refused = true;
            return 0;
        }
        element_ = afterName(c);
        return 1;
    case Element::AfterEquals:
        if (c != '"' && c != '\'')
            return 0;
        element_ = c == '"' ? Element::ValueDouble : Element::ValueSingle;
        return 1;
    case Element::ValueDouble:
    case Element::ValueSingle:
        if (c != (run == Element::ValueDouble ? '"' : '\''))
            return 0;
        element_ = Element::TagBlank;
        return 1;
    case Element::EndName:
        if (c != '>')
            return 0;
        element_ = Element::Text;
        return 1;
    case Element::Slash:
        if (markupStart(c))
            return 0;
        element_ = Element::Text;  // whatever it is, it ends the tag
        return 1;
    default: return 0;
    }
}

template <class Runs>
size_t Reading::passPlain(const unsigned char* bytes, size_t k, size_t n, AttributeNames& names, bool& refused) {
    // Each run ends at a byte its set stops at: the byte-wise reading would
    // pass the bytes before it without a change but a name's bytes. Where
    // that byte ends the run as the reading here reads it on, so does this;
    // anything else goes byte by byte.
    while (k < n) {
        const Element run = element_;
        switch (run) {
        case Element::Text:
            if (n - k >= 64) {
                const size_t passed = quietPrefix(bytes + k, n - k);
                passBlocks(bytes + k, passed);
                k += passed;
            }
            k = Runs::template find<TextStops>(bytes, k, n);
            break;
        case Element::TagName: k = Runs::template find<TagNameStops>(bytes, k, n); break;
        case Element::TagBlank:
        case Element::AfterName:
            k = pastBlanks(bytes, k, n);
            // A name whose end is among these bytes is given as it lies.
            if (k < n && !AttributeNameStops::at(bytes[k])) {
                const size_t end = Runs::template find<AttributeNameStops>(bytes, k + 1, n);
                if (end < n && !markupStart(bytes[end]) && bytes[end] < 0x80) {
                    if (!names.addName(bytes + k, std::min(end - k, kNameBytes))) {
                        refused = true;
                        return end;
                    }
                    element_ = afterName(bytes[end]);
                    k = end + 1;
                    continue;
                }
            }
            break;
        case Element::AfterEquals:
        case Element::Slash: k = pastBlanks(bytes, k, n); break;
        case Element::AttributeName: {
            const size_t end = Runs::template find<AttributeNameStops>(bytes, k, n);
            const size_t kept = std::min(end - k, kNameBytes - nameLength_);
            std::memcpy(name_ + nameLength_, bytes + k, kept);
            nameLength_ += kept;
            k = end;
            break;
        }
        case Element::ValueDouble: k = Runs::template find<ValueStops<'"'>>(bytes, k, n); break;
        case Element::ValueSingle: k = Runs::template find<ValueStops<'\''>>(bytes, k, n); break;
        case Element::EndName: k = Runs::template find<EndNameStops>(bytes, k, n); break;
        default: return k;
        }
        if (k == n)
            return n;
        const size_t taken = endRun(run, bytes, k, n, names, refused);
        if (!taken)
            return k;
        k += taken;
    }
    return n;
}

template <class Runs>
size_t Reading::passRuns(const unsigned char* bytes, size_t k, size_t n, AttributeNames& names, bool& refused) {
    for (;;) {
        const size_t from = k;
        k = passRun<Runs>(bytes, k, n, names, refused);
        if (k == from || k == n || refused)
            return k;
    }
}

template <class Runs>
size_t Reading::passRun(const unsigned char* bytes, size_t k, size_t n, AttributeNames& names, bool& refused) {
    if (utf8Lead_ || utf8Left_)
        return k;
    if (literalCount_ > 1)
        return quietReaders() == Quiet::AfterCdata ? k + passAfterCdata(bytes + k, n - k) : k;
    // One literal reader, begun where the element reader stood in text
    // (one begun in CDATA may watch for an end tag).
    const LiteralReader& r = literals_[0];
    if (r.begunInCdata || r.cdataEnd != CdataEnd::None || r.elementWasText)
        return k;
    switch (r.state) {
    case Literal::Text: return passPlain<Runs>(bytes, k, n, names, refused);
    case Literal::Instruction: {
        // Both readers look for the "?" alone; the element reader keeps the
        // first bytes for the encoding.
        if (element_ != Element::Instruction)
            return k;
        const size_t end = Runs::template find<InstructionStops>(bytes, k, n);
        const size_t kept = std::min<size_t>(end - k, kInstructionBytes - instructionLength_);
        std::memcpy(instruction_ + instructionLength_, bytes + k, kept);
        instructionLength_ = static_cast<unsigned char>(instructionLength_ + kept);
        // "?>" ends it for both, the element reader back where it began.
        if (n - end < 2 || bytes[end] != '?' || bytes[end + 1] != '>')
            return end;
        endInstruction();
        element_ = context_;
        literals_[0].state = Literal::Text;
        return end + 2;
    }
    case Literal::Comment: return element_ == Element::Comment ? Runs::template find<CommentStops>(bytes, k, n) : k;
    default: return k;
    }
}

template <class Runs>
size_t Reading::followWith(const unsigned char* bytes, size_t n, AttributeNames& names) {
    static const LiteralReader kPlain{Literal::Text, false, false, CdataEnd::None};
    for (size_t k = 0; k < n; ++k) {
        if constexpr (Runs::kRuns) {
            bool refused = false;
            k = passRuns<Runs>(bytes, k, n, names, refused);
            if (refused)
                return k;
            if (k == n)
                break;
        }
        const unsigned char c = bytes[k];
        if ((c >= 0x80 || utf8Lead_ || utf8Left_) && !stepUtf8(c))
            return k;
        const bool elementWasText = element_ == Element::Text;
        const bool literalsRead = c == '<' || literalCount_ != 1 || !(literals_[0] == kPlain);
        if (literalsRead) {
            for (size_t i = 0; i < literalCount_; ++i)
                if (!stepLiteral(literals_[i], c, elementWasText))
                    return k;
        }
        if (!stepElement(c, names))
            return k;
        if (literalsRead && !settleEndTags())
            return k;
        // Wherever the element reader stands in text, a literal read may begin.
        if (element_ == Element::Text && !(literals_[0] == kPlain) && !addLiteral(kPlain))
            return k;
        dropRepeatedLiterals();
    }
    return n;
}

size_t Reading::follow(const unsigned char* bytes, size_t n, AttributeNames& names) {
    switch (scanInUse()) {
    case Scan::ByteLoop: return followWith<NoRuns>(bytes, n, names);
#ifdef KAVORM_X86
    case Scan::Sse2:
    case Scan::Avx2: return followWith<VectorRuns>(bytes, n, names);
#endif
    default: return followWith<ByteRuns>(bytes, n, names);
    }
}

}  // namespace kavorm::markup
