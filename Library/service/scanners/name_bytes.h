// The bytes of the distinct attribute names of a reply, one name after the
// other, for the name count (attribute_names.h, which keeps where each name
// begins). The first kInlineBytes are kept in place; names that outgrow them
// move, all of them, to one block of malloc of kCapacity bytes, the most the
// names of one reply can take (limits::kMaxAttributeNames names of
// limits::kMaxAttributeNameLength bytes). The block is made when the names
// first outgrow the place and released when they start over or end; a copy
// has a block of its own. A budget, when given one (countAgainst), is asked
// for the block's bytes before it is made and given them back when it is
// released; a copy's block counts against none.
//
// A module's reply names 5 to 8 attributes in 69 to 112 bytes (its envelope's
// namespace declarations, the encoding style, "xsi:type" and the array's
// type); kInlineBytes is 4 KiB: names of 16 bytes on average reach the name
// limit before they outgrow it, and two names of the most bytes a name keeps
// fit in it. Only a reply of many long names needs the block.
#pragma once

#include "service/limits.h"

#include <cstddef>
#include <cstring>

namespace kavorm::markup {

class NameBytes {
  public:
    static constexpr size_t kInlineBytes = 4096;
    static constexpr size_t kCapacity = limits::kMaxAttributeNames * limits::kMaxAttributeNameLength;

    // What the block takes from: `hold` false refuses it (as out of
    // memory); `release` gives back what `hold` took. None: it takes from
    // nothing.
    struct Budget {
        bool (*hold)(void* owner, size_t bytes) = nullptr;
        void (*release)(void* owner, size_t bytes) = nullptr;
        void* owner = nullptr;
    };

    NameBytes() {}  // the bytes in place are only read up to size()
    // A copy of the bytes, in a block of its own where `other` has one; when
    // that block cannot be had, the copy is empty and failed().
    NameBytes(const NameBytes& other) noexcept;
    NameBytes& operator=(const NameBytes& other) noexcept;
    ~NameBytes();

    // Appends `length` bytes; false, with nothing appended, when they would
    // pass kCapacity, or need the block and it cannot be had (then failed()),
    // or once failed().
    bool append(const unsigned char* bytes, size_t length) {
        if (block_ || failed_ || length > kInlineBytes - size_)
            return appendPastThePlace(bytes, length);
        std::memcpy(inline_ + size_, bytes, length);
        size_ += length;
        return true;
    }

    // The bytes appended, from the first.
    const unsigned char* data() const { return block_ ? block_ : inline_; }
    size_t size() const { return size_; }

    // The block could not be had (in append or in the copy): up to clear().
    bool failed() const { return failed_; }

    // Empty again, in place: the block, if any, is released.
    void clear();

    // The budget of the blocks made from now on (not copied with the bytes).
    void countAgainst(const Budget& budget) { budget_ = budget; }

  private:
    bool appendPastThePlace(const unsigned char* bytes, size_t length);
    // Makes the block, with the bytes in place moved to it; false when it
    // cannot be had.
    bool spill();
    // The bytes of `other` (and a block for them where it has one), into an
    // empty NameBytes without a block.
    void copyFrom(const NameBytes& other);

    unsigned char* block_ = nullptr;  // kCapacity bytes of malloc, or none
    Budget budget_;                   // of the next block
    Budget charged_;                  // what the block took from, if anything
    size_t size_ = 0;
    bool failed_ = false;
    unsigned char inline_[kInlineBytes];
};

}  // namespace kavorm::markup
