// The distinct attribute names of a reply, counted in its bytes as they are
// received, before the runtime parses them: a reply with more than
// limits::kMaxAttributeNames names, or more multi-reference attributes ("id",
// "href", "ref" with or without a prefix) than limits::kMaxReferences, or
// more references ("href", "ref") than limits::kMaxReferrers, is refused
// (see there why).
//
// The count follows the runtime's own reading of the bytes (markup_reading.h):
// the tokenizer that ends a comment at its first "--" and the next ">", a
// processing instruction at its first "?" and the next ">", skips "<!"
// declarations to their matching ">", opens CDATA at the next "[", takes up
// to seven characters for an entity reference; the start-tag reader that
// takes names byte by byte and values through that tokenizer; and the
// literal-XML reader of fault details, whose comments end at "-->". Where the
// runtime could read the bytes in a way this does not follow (a value without
// quotes, a numeric reference to one of the runtime's markup tokens, "<" or
// "&" inside a name, "<" inside a value, UTF-8 sequences whose trailing bytes
// are markup, readings of the two readers that disagree where one hands over
// to the other, an end tag read in CDATA mode that ends where the element
// reader is not in text) the reply is refused like one with too many names:
// the count is never below what the runtime reads. XML as writers produce it
// is never refused: CDATA in any element, siblings or nested, in a fault
// detail, holding "]", "]]" or markup, split in two, followed by comments,
// instructions or references, is read (tests/markup_counter_test.cpp). Of
// CDATA, the one well-formed form refused: after the end tag that follows
// it, with no blank in between, a comment or instruction whose text begins
// with "]]>" and then ">" (blanks and an instruction's target aside), as in
// `<a><![CDATA[x]]></a><!--]]>>-->`: the end tag the runtime would read from
// that CDATA ends inside the comment.
#pragma once

#include "service/scanners/markup_reading.h"
#include "service/scanners/name_bytes.h"

#include <cstddef>
#include <cstdint>

namespace kavorm::markup {

class AttributeNames {
  public:
    // Takes the next `n` received bytes (in any pieces); false once the reply
    // holds more distinct attribute names, or more multi-reference
    // attributes, than their limits, or markup the count cannot follow, or
    // once its names could not be kept (outOfMemory()).
    bool take(const char* bytes, size_t n);

    // Of the bytes of the last take(), how many come before the one at which
    // it refused the reply (all of them when it did not): the runtime may
    // parse those.
    size_t followed() const { return followed_; }

    size_t count() const { return count_; }

    // The reply was refused because the block its names needed could not
    // be had (name_bytes.h), or this is a copy that could not have one.
    bool outOfMemory() const { return kept_.failed(); }

    // Starts over, for the next message.
    void reset();

    // What the block of names takes from, from now on (name_bytes.h): a
    // block it refuses refuses the reply as out of memory.
    void countBlockAgainst(const NameBytes::Budget& budget) { kept_.countAgainst(budget); }

    // For tests: names compare by only the low `bits` of their hash (0: all
    // hashes equal), so that distinct names collide; reset() keeps it.
    void keepHashBits(unsigned bits) { hashMask_ = bits >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << bits) - 1; }

  private:
    friend class Reading;  // gives it the names it reads
    bool addName(const unsigned char* name, size_t length);

    Reading reading_;
    size_t followed_ = 0;
    bool refused_ = false;
    size_t references_ = 0;
    size_t referrers_ = 0;  // "href" and "ref" alone
    size_t count_ = 0;
    std::uint64_t hashMask_ = ~std::uint64_t{0};
    // The names in open addressing: slot i, when its bit in `used_` is set,
    // holds name entry_[i], whose hash is hashes_[entry] and whose bytes are
    // kept_.data()[start_[entry] .. start_[entry + 1]). Only slots whose bit
    // is set are ever read, so nothing is cleared but the bits; names whose
    // hashes are equal are compared by their bytes. At most the limit's
    // names are kept (the one past it ends the count), each of at most
    // Reading::kNameBytes: their bytes in place up to a few KiB, past that in
    // a block of malloc (name_bytes.h). What a reply touches lies together
    // at the front: the slots, then the entries in the order the names came,
    // then their bytes (a reply of a few short names writes a page or two).
    static constexpr size_t kSlots = 1024;  // > 2 x the limit: short probes
    static constexpr size_t kMaxNames = limits::kMaxAttributeNames;
    std::uint64_t used_[kSlots / 64] = {};
    std::uint16_t entry_[kSlots];
    std::uint64_t hashes_[kMaxNames];
    std::uint32_t start_[kMaxNames + 1] = {0};
    NameBytes kept_;
};

}  // namespace kavorm::markup
