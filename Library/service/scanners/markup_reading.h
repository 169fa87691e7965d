// The runtime's reading of received XML, followed byte for byte so that the
// attribute-name count (attribute_names.h) sees every start tag the runtime
// reads, with the names the runtime takes from it.
//
// Two readers of the runtime read the bytes. The element reader (soap_get
// and soap_peek_element) reads almost everything: its tokenizer skips
// comments up to the first "--" and then to the next ">" (counting "<" and
// ">" on the way), processing instructions up to the first "?" and then the
// same way, "<!" declarations and "<%" to their matching ">", opens CDATA at
// the next "[" after "<![", and takes an entity reference as up to seven raw
// characters or up to ";". A start tag's name and its attribute names are
// taken raw up to a blank, "=", "/" or ">"; values go through the tokenizer
// (so a reference can take the closing quote with it); after "/" the next
// byte that is not blank is taken as the tag's end, whatever it is. The
// literal reader (soap_inliteral, used for fault details) reads no
// attributes at all, ends comments at "-->" and instructions at "?>", and
// hands back to the element reader at a "<" or "</": Reading follows the
// element reader once and the literal reader from every place where one can
// begin, and refuses where the two would disagree at such a hand-over.
// A literal read begun at the first character of CDATA hands back at "</"
// with the tokenizer still in CDATA: the end tag's name is then taken raw up
// to a blank or "]]>" and on through the tokenizer. That is followed too:
// where it meets "</" or "<" (as after CDATA in sibling elements) the runtime
// stops with a syntax error; where a ">" ends it, the element reader must
// stand in text there, and a comment, instruction or CDATA the tokenizer
// skips inside it must be one the element reader reads from text, else the
// reply is refused.
#pragma once

#include "service/limits.h"

#include <cstddef>
#include <cstdint>

namespace kavorm::markup {

class AttributeNames;

class Reading {
  public:
    // The bytes of a name that the runtime keeps.
    static constexpr size_t kNameBytes = limits::kMaxAttributeNameLength;

    // Follows the next `n` bytes, giving each attribute name the element
    // reader finishes to `names`. Returns how many it followed: `n`, or the
    // offset of the byte at which `names` refused a name or the bytes hold
    // markup this does not follow (nothing is to be followed after it).
    // Runs of bytes that change nothing but a name's bytes pass at once,
    // found with SSE2 or with a byte loop as the blocks are (quiet_blocks.h);
    // with the scan ByteLoop none does, and every byte goes through the
    // byte-wise reading, the reference the others are tested against.
    size_t follow(const unsigned char* bytes, size_t n, AttributeNames& names);

    // For tests: how many of the bytes followed passed in whole blocks.
    size_t blockBytes() const { return blockBytes_; }

  private:
    // The element reader: where it is, and what the tokenizer returns to
    // when it is inside a comment, declaration, CDATA or reference.
    enum class Element : unsigned char {
        Text,
        Less,      // after "<" (and blanks)
        Bang,      // "<!"
        BangDash,  // "<!-"
        Comment,   // up to "--"
        CommentDash,
        Instruction,  // up to "?"
        Skip,         // to the matching ">"
        CdataOpen,    // up to "["
        Cdata,
        CdataBracket,   // "]"
        CdataBrackets,  // "]]"
        Reference,      // "&"
        TagName,
        TagBlank,  // blanks in a start tag, also after a value
        AttributeName,
        AfterName,
        AfterEquals,  // blanks before the value's quote (tokenized)
        ValueDouble,
        ValueSingle,
        Slash,    // "/" in a start tag: the next non-blank ends it
        EndName,  // "</name", tokenized
        EndBlank,
    };
    // The literal reader (depth not followed: it may end at any "<" or "</").
    enum class Literal : unsigned char {
        Text,
        Less,
        Bang,
        BangDash,
        CdataOpen,
        Cdata,
        CdataBracket,
        CdataBrackets,
        Comment,
        CommentDash,
        CommentDashes,
        Instruction,
        InstructionMark,
    };
    // After a literal reader begun inside CDATA hands back at "</", the
    // element reader takes the end tag's name in CDATA mode: it may find
    // "]]>" there and read the rest of the tag through the tokenizer.
    enum class CdataEnd : unsigned char {
        None,
        Name,
        NameBracket,
        NameBrackets,
        Blank,
        BlankBracket,
        BlankBrackets,
        Token,           // the name after "]]>", tokenized
        TokenBlank,      // blanks after it
        TokenLess,       // "<" and blanks there
        TokenBlankLess,  // the same after blanks
        TokenSkip,       // markup the tokenizer skips there
        TokenBlankSkip,
        Ended,  // at the tokenized ">" that ends the tag
    };
    struct LiteralReader {
        Literal state;
        bool begunInCdata;
        bool elementWasText;  // when it read its last "<": the element reader was in Text
        CdataEnd cdataEnd;
        bool operator==(const LiteralReader& o) const {
            return state == o.state && begunInCdata == o.begunInCdata && elementWasText == o.elementWasText &&
                   cdataEnd == o.cdataEnd;
        }
    };

    bool stepElement(unsigned char c, AttributeNames& names);
    bool enter(Element state, unsigned char c, AttributeNames& names);
    bool deliver(unsigned char c, AttributeNames& names);
    bool less(unsigned char c, AttributeNames& names);
    bool endReference();
    bool finishName(AttributeNames& names);
    void startName(unsigned char c);
    static Element afterName(unsigned char c);
    bool stepLiteral(LiteralReader& r, unsigned char c, bool elementWasText);
    bool settleEndTags();
    bool addLiteral(const LiteralReader& r);
    void dropRepeatedLiterals();  // readers in the same state read alike: one is kept
    bool beginLiteralInCdata(unsigned char c);
    bool stepUtf8(unsigned char c);
    void endInstruction();
    // Where the reading may pass more than a byte at a time: no UTF-8
    // sequence open, and every literal reader in plain text, the one begun
    // where the element reader stands alone (Plain) or with readers begun in
    // CDATA whose end-tag watch holds no "]" (AfterCdata: in text only, "]"
    // stops the blocks).
    enum class Quiet : unsigned char { No, Plain, AfterCdata };
    Quiet quietReaders() const;  // of more than one literal reader
    // follow() with the runs found by `Runs` (markup_reading.cpp), or none.
    template <class Runs>
    size_t followWith(const unsigned char* bytes, size_t n, AttributeNames& names);
    // From bytes[k]: where the reading must go on byte by byte (n at the
    // end); `refused` set when a name was refused at the byte returned.
    template <class Runs>
    size_t passRuns(const unsigned char* bytes, size_t k, size_t n, AttributeNames& names, bool& refused);
    // One run of passRuns, where the reading stands.
    template <class Runs>
    size_t passRun(const unsigned char* bytes, size_t k, size_t n, AttributeNames& names, bool& refused);
    // The element reader alone, outside comments, CDATA and references:
    // text, tags, names and values in runs, each ended by its next byte
    // that matters.
    template <class Runs>
    size_t passPlain(const unsigned char* bytes, size_t k, size_t n, AttributeNames& names, bool& refused);
    // The byte that ends a run of passPlain in `run` (element_), bytes[k],
    // where the reading here reads it on as the byte-wise one does (with
    // the next byte, after "<" in text): how many bytes it took, or 0.
    size_t endRun(Element run, const unsigned char* bytes, size_t k, size_t n, AttributeNames& names, bool& refused);
    // The `n` bytes at `bytes` passed in whole blocks (quiet_blocks.h).
    void passBlocks(const unsigned char* bytes, size_t n);
    // Text after CDATA in whole blocks (quiet_blocks.h), with the readers
    // begun in the CDATA.
    size_t passAfterCdata(const unsigned char* bytes, size_t n);
    // The readers begun in CDATA after `n` bytes of text passed in blocks.
    void passCdataReaders(const unsigned char* bytes, size_t n);

    Element element_ = Element::Text;
    Element context_ = Element::Text;  // what a comment, CDATA or reference returns to
    bool cdataFresh_ = false;          // no byte of the CDATA content seen but blanks
    unsigned char referenceLength_ = 0;
    bool referenceNumeric_ = false;
    bool referenceNegative_ = false;
    std::uint64_t depth_ = 0;  // of "<" while skipping to the matching ">"
    size_t nameLength_ = 0;
    unsigned char name_[kNameBytes];  // the first nameLength_ bytes of the name being read
    unsigned char utf8Lead_ = 0;      // a lead byte whose first trailing byte is still to come
    unsigned char utf8Left_ = 0;      // trailing bytes the runtime takes unchecked
    bool bomLead_ = false;            // the sequence began EF BB
    // Latin text: the runtime takes every byte as it comes, in values and
    // text too (its XML declaration named an ISO-8859 or Latin encoding).
    bool latin_ = false;
    bool tagSeen_ = false;  // a start tag has been read
    static constexpr unsigned char kInstructionBytes = 63;
    unsigned char instructionLength_ = 0;
    char instruction_[kInstructionBytes];  // its first bytes, blanks as they came
    static constexpr size_t kMaxLiterals = 4;
    LiteralReader literals_[kMaxLiterals] = {{Literal::Text, false, false, CdataEnd::None}};
    size_t literalCount_ = 1;
    size_t blockBytes_ = 0;
};

}  // namespace kavorm::markup
