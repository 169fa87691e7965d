/*
 * Bytes gather in place until an append does not fit, then all move to one heap block, so data()
 * stays a single contiguous run. A failed allocation or a refused budget sticks, and appends fail
 * until clear() or an assignment resets it.
 */
#include "service/scanners/name_bytes.h"

#include <cstdlib>
#include <cstring>

namespace kavorm::markup {

static_assert(NameBytes::kInlineBytes < NameBytes::kCapacity, "the block is for what the place cannot hold");

NameBytes::NameBytes(const NameBytes& other) noexcept { copyFrom(other); }

NameBytes& NameBytes::operator=(const NameBytes& other) noexcept {
    if (this != &other) {
        clear();
        copyFrom(other);
    }
    return *this;
}

NameBytes::~NameBytes() { clear(); }

// charged_ stays unset here, so clear() frees a copied block without releasing bytes no budget
// held.
void NameBytes::copyFrom(const NameBytes& other) {
    if (other.block_) {
        block_ = static_cast<unsigned char*>(std::malloc(kCapacity));
        if (!block_) {
            failed_ = true;
            return;
        }
    }
    size_ = other.size_;
    failed_ = other.failed_;
    std::memcpy(block_ ? block_ : inline_, other.data(), size_);
}

bool NameBytes::spill() {
    if (budget_.hold && !budget_.hold(budget_.owner, kCapacity)) {
        failed_ = true;
        return false;
    }
    block_ = static_cast<unsigned char*>(std::malloc(kCapacity));
    if (!block_) {
        if (budget_.hold)
            budget_.release(budget_.owner, kCapacity);
        failed_ = true;
        return false;
    }
    // Kept apart from budget_, so a later countAgainst() cannot redirect this block's release.
    charged_ = budget_;
    std::memcpy(block_, inline_, size_);
    return true;
}

bool NameBytes::appendPastThePlace(const unsigned char* bytes, size_t length) {
    // A name over the remaining capacity leaves failed_ unset, so a shorter one may still fit.
    if (failed_ || length > kCapacity - size_)
        return false;
    // With 4090 bytes in place, 10 more exceed the 6 left: the 4090 move first, then the 10
    // follow.
    if (!block_ && !spill())
        return false;
    std::memcpy(block_ + size_, bytes, length);
    size_ += length;
    return true;
}

void NameBytes::clear() {
    if (block_ && charged_.release)
        charged_.release(charged_.owner, kCapacity);
    charged_ = Budget();
    std::free(block_);
    block_ = nullptr;
    size_ = 0;
    failed_ = false;
}

}  // namespace kavorm::markup
