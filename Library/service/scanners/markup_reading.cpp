#include "service/scanners/markup_reading.h"

#include "service/limits.h"
#include "service/scanners/attribute_names.h"
#include "service/scanners/quiet_blocks.h"

#include <algorithm>
#include <cstring>

namespace kavorm::markup {
namespace {

constexpr std::uint64_t kOffset = 14695981039346656037ull;  // FNV-1a
constexpr std::uint64_t kPrime = 1099511628211ull;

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
    hash_ = (kOffset ^ c) * kPrime;
    localHash_ = c == ':' ? kOffset : hash_;
    name_[0] = c;
    nameLength_ = 1;
    element_ = Element::AttributeName;
}

bool Reading::finishName(AttributeNames& names) { return names.addName(hash_, localHash_, name_, nameLength_); }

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
            instruction_[instructionLength_++] = static_cast<char>(blank(c) ? ' ' : c);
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
            element_ = c == '='   ? Element::AfterEquals
                       : c == '>' ? Element::Text
                       : c == '/' ? Element::Slash
                                  : Element::AfterName;
            return true;
        }
        if (markupStart(c))
            return false;
        if (nameLength_ < limits::kMaxAttributeNameLength) {
            hash_ = (hash_ ^ c) * kPrime;
            localHash_ = c == ':' ? kOffset : (localHash_ ^ c) * kPrime;
            name_[nameLength_++] = c;
        }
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

size_t Reading::passRun(const unsigned char* bytes, size_t n, Quiet quiet) {
    // The bytes that change nothing but a name's hash (and, in text after
    // CDATA, the readers begun in it).
    size_t k = 0;
    if (quiet == Quiet::AfterCdata) {
        if (element_ != Element::Text)
            return 0;
        k = quietPrefix(bytes, n, true);
        if (k) {
            tagSeen_ = true;
            blockBytes_ += k;
            passCdataReaders(bytes, k);
        }
        return k;
    }
    switch (element_) {
    case Element::Text:
        k = quietPrefix(bytes, n);
        tagSeen_ = tagSeen_ || k;  // blocks may hold start tags
        blockBytes_ += k;
        break;
    case Element::ValueDouble:
    case Element::ValueSingle: {
        const unsigned char quote = element_ == Element::ValueDouble ? '"' : '\'';
        while (k < n && bytes[k] != quote && bytes[k] != '<' && bytes[k] != '&' && bytes[k] < 0x80)
            ++k;
        break;
    }
    case Element::AttributeName:
        for (; k < n; ++k) {
            const unsigned char c = bytes[k];
            if (c <= 32 || c >= 0x80 || c == '=' || c == '>' || c == '/' || c == '<' || c == '&')
                break;
            if (nameLength_ < limits::kMaxAttributeNameLength) {
                hash_ = (hash_ ^ c) * kPrime;
                localHash_ = c == ':' ? kOffset : (localHash_ ^ c) * kPrime;
                name_[nameLength_++] = c;
            }
        }
        break;
    case Element::TagName:
    case Element::EndName:
        while (k < n && bytes[k] > 32 && bytes[k] < 0x80 && bytes[k] != '>' && bytes[k] != '/' && bytes[k] != '<' &&
               bytes[k] != '&')
            ++k;
        break;
    default: break;
    }
    return k;
}

size_t Reading::follow(const unsigned char* bytes, size_t n, AttributeNames& names) {
    static const LiteralReader kPlain{Literal::Text, false, false, CdataEnd::None};
    for (size_t k = 0; k < n; ++k) {
        if (const Quiet quiet = quietLiterals(); quiet != Quiet::No) {
            k += passRun(bytes + k, n - k, quiet);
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

}  // namespace kavorm::markup
