#include "service/scanners/attribute_names.h"

#include "service/limits.h"

#include <cstring>
#include <new>

namespace kavorm::markup {
namespace {

// A name's hash, eight bytes at a time (the last eight, or the bytes of a
// shorter name, taken so that every byte is in one of them).
std::uint64_t hashOf(const unsigned char* name, size_t length) {
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    const auto mix = [](std::uint64_t h, std::uint64_t word) {
        h = (h ^ word) * kMultiplier;
        return h ^ (h >> 29);
    };
    std::uint64_t h = length * kMultiplier;
    if (length >= 8) {
        std::uint64_t word;
        for (size_t i = 0; length - i > 8; i += 8) {
            std::memcpy(&word, name + i, 8);
            h = mix(h, word);
        }
        std::memcpy(&word, name + length - 8, 8);
        h = mix(h, word);
    } else if (length >= 4) {
        std::uint32_t first, last;
        std::memcpy(&first, name, 4);
        std::memcpy(&last, name + length - 4, 4);
        h = mix(h, first | std::uint64_t{last} << 32);
    } else if (length) {
        h = mix(h, name[0] | std::uint64_t{name[length / 2]} << 8 | std::uint64_t{name[length - 1]} << 16);
    }
    h ^= h >> 32;
    return h * kMultiplier ^ (h >> 29);
}

// The name's local part (after its last ":") is `local`.
template <size_t kLength>
bool localPartIs(const unsigned char* name, size_t length, const char (&local)[kLength]) {
    constexpr size_t n = kLength - 1;
    return length >= n && std::memcmp(name + length - n, local, n) == 0 && (length == n || name[length - n - 1] == ':');
}

}  // namespace

static_assert(limits::kMaxAttributeNames * 2 < 1024, "the name table must stay sparse");

bool AttributeNames::addName(const unsigned char* name, size_t length) {
    // Multi-reference attributes by their local part, whatever the prefix.
    const unsigned char last = length ? name[length - 1] : 0;
    const bool referrer = last == 'f' && (localPartIs(name, length, "href") || localPartIs(name, length, "ref"));
    if ((referrer || (last == 'd' && localPartIs(name, length, "id"))) && ++references_ > limits::kMaxReferences)
        return false;
    if (referrer && ++referrers_ > limits::kMaxReferrers)
        return false;
    const std::uint64_t hash = hashOf(name, length) & hashMask_;
    for (size_t i = hash % kSlots;; i = (i + 1) % kSlots) {
        const std::uint64_t bit = std::uint64_t{1} << (i % 64);
        if (!(used_[i / 64] & bit)) {
            if (count_ == limits::kMaxAttributeNames || !kept_.append(name, length))
                return false;
            used_[i / 64] |= bit;
            entry_[i] = static_cast<std::uint16_t>(count_);
            hashes_[count_] = hash;
            start_[count_ + 1] = static_cast<std::uint32_t>(kept_.size());
            ++count_;
            return true;
        }
        const size_t e = entry_[i];
        if (hashes_[e] == hash) {
            if (start_[e + 1] - start_[e] == length && std::memcmp(kept_.data() + start_[e], name, length) == 0)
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
    kept_.clear();
    for (std::uint64_t& word : used_)
        word = 0;
}

bool AttributeNames::take(const char* bytes, size_t n) {
    if (refused_ || kept_.failed()) {
        followed_ = 0;
        return false;
    }
    followed_ = reading_.follow(reinterpret_cast<const unsigned char*>(bytes), n, *this);
    refused_ = followed_ < n;
    return !refused_;
}

}  // namespace kavorm::markup
