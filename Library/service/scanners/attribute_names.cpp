#include "service/scanners/attribute_names.h"

#include "service/limits.h"

#include <cstring>
#include <new>

namespace kavorm::markup {
namespace {

constexpr std::uint64_t kOffset = 14695981039346656037ull;  // FNV-1a, as markup_reading.cpp
constexpr std::uint64_t kPrime = 1099511628211ull;

constexpr std::uint64_t nameHash(const char* name) {
    std::uint64_t h = kOffset;
    for (; *name; ++name)
        h = (h ^ static_cast<unsigned char>(*name)) * kPrime;
    return h;
}

constexpr std::uint64_t kId = nameHash("id");
constexpr std::uint64_t kHref = nameHash("href");
constexpr std::uint64_t kRef = nameHash("ref");

}  // namespace

static_assert(limits::kMaxAttributeNames * 2 < 1024, "the name table must stay sparse");

bool AttributeNames::addName(std::uint64_t hash, std::uint64_t localHash, const unsigned char* name, size_t length) {
    // Multi-reference attributes by their local part, whatever the prefix
    // (a hash equal by chance counts one more, never one less).
    if ((localHash == kId || localHash == kHref || localHash == kRef) && ++references_ > limits::kMaxReferences)
        return false;
    if ((localHash == kHref || localHash == kRef) && ++referrers_ > limits::kMaxReferrers)
        return false;
    hash &= hashMask_;
    for (size_t i = hash % kSlots;; i = (i + 1) % kSlots) {
        const std::uint64_t bit = std::uint64_t{1} << (i % 64);
        if (!(used_[i / 64] & bit)) {
            if (count_ == limits::kMaxAttributeNames)
                return false;
            used_[i / 64] |= bit;
            entry_[i] = static_cast<std::uint16_t>(count_);
            hashes_[count_] = hash;
            std::memcpy(kept_ + start_[count_], name, length);
            start_[count_ + 1] = start_[count_] + static_cast<std::uint32_t>(length);
            ++count_;
            return true;
        }
        const size_t e = entry_[i];
        if (hashes_[e] == hash) {
            if (start_[e + 1] - start_[e] == length && std::memcmp(kept_ + start_[e], name, length) == 0)
                return true;
        }
    }
}

void AttributeNames::reset() {
    // Made anew in place, not assigned a cleared copy: its name buffers are
    // only read up to what it wrote into them since.
    new (&reading_) Reading;
    followed_ = 0;
    refused_ = false;
    references_ = 0;
    referrers_ = 0;
    count_ = 0;
    for (std::uint64_t& word : used_)
        word = 0;
}

bool AttributeNames::take(const char* bytes, size_t n) {
    if (refused_) {
        followed_ = 0;
        return false;
    }
    followed_ = reading_.follow(reinterpret_cast<const unsigned char*>(bytes), n, *this);
    refused_ = followed_ < n;
    return !refused_;
}

}  // namespace kavorm::markup
