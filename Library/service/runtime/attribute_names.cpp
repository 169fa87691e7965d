/*
 * Scans XML markup byte by byte to bound how many distinct attribute names and how many reference
 * attributes it may hold. take() runs a state machine whose state, hashes and counts live in the
 * object, so input may be cut into pieces at any byte if they are passed in order. Names are not
 * stored: each is hashed as its bytes arrive and, at the byte that ends it, goes through addName()
 * and then countReference(). Either one refusing makes take() return false at once.
 */
#include "attribute_names.h"

#include "service/limits.h"

#include <cstring>

namespace kavorm::markup {
namespace {

constexpr std::uint64_t kOffset = 14695981039346656037ull;  // FNV-1a
constexpr std::uint64_t kPrime = 1099511628211ull;

// The cast matters: where char is signed, bytes from 0x80 up would be negative and count as blank.
bool blank(char c) { return static_cast<unsigned char>(c) <= 32; }

// Must hash exactly as take() does step by step, or the comparisons in countReference() would
// never match.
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

// Open addressing with linear probing; the loop ends only at a match or a free slot, so the limit
// must stay below the table's size. A known name passes even when the limit is reached; only a new
// one is refused.
bool AttributeNames::addName() {
    std::uint64_t h = hash_ ? hash_ : 1;  // 0 marks a free slot
    for (size_t i = h % kSlots;; i = (i + 1) % kSlots) {
        if (names_[i] == h)
            return true;
        if (!names_[i]) {
            if (count_ == limits::kMaxAttributeNames)
                return false;
            names_[i] = h;
            ++count_;
            return true;
        }
    }
}

// Counts every occurrence, not distinct names. "id" and "href" count only without a prefix, "ref"
// with any or none.
bool AttributeNames::countReference() {
    if (hash_ == kId || hash_ == kHref || localHash_ == kRef)
        return ++references_ <= limits::kMaxReferences;
    return true;
}

bool AttributeNames::take(const char* bytes, size_t n) {
    for (size_t k = 0; k < n; ++k) {
        const char c = bytes[k];
        switch (state_) {
        case State::Text:
            if (c == '<')
                state_ = State::Open;
            break;
        case State::Open:
            if (c == '/') {
                state_ = State::Skip, terminator_ = ">", matched_ = 0;
            } else if (c == '?') {
                state_ = State::Skip, terminator_ = "?>", matched_ = 0;
            } else if (c == '!') {
                state_ = State::Bang;
            } else {
                state_ = c == '>' ? State::Text : State::Name;
            }
            break;
        case State::Bang:
            if (c == '-')
                state_ = State::BangDash;
            else
                state_ = State::Skip, terminator_ = c == '[' ? "]]>" : ">", matched_ = 0;
            break;
        case State::BangDash: state_ = State::Skip, terminator_ = c == '-' ? "-->" : ">", matched_ = 0; break;
        case State::Skip:
            if (c == terminator_[matched_]) {
                if (++matched_ == std::strlen(terminator_))
                    state_ = State::Text;
            } else if (c == terminator_[0]) {
                // "--->" and "]]]>" still end there: a run of the doubled
                // first character keeps the two last of it.
                matched_ = matched_ >= 2 && terminator_[1] == terminator_[0] ? 2 : 1;
            } else {
                matched_ = 0;
            }
            break;
        case State::Name:
            if (c == '>')
                state_ = State::Text;
            else if (blank(c) || c == '/')
                state_ = State::Tag;
            break;
        case State::Tag:
            if (c == '>') {
                state_ = State::Text;
            } else if (!blank(c) && c != '/') {
                state_ = State::AttributeName;
                hash_ = localHash_ = (kOffset ^ static_cast<unsigned char>(c)) * kPrime;
            }
            break;
        case State::AttributeName:
            if (c == '=' || blank(c) || c == '>' || c == '/') {
                if (!addName() || !countReference())
                    return false;
                state_ = c == '=' ? State::ValueStart : c == '>' ? State::Text : State::AfterName;
            } else {
                hash_ = (hash_ ^ static_cast<unsigned char>(c)) * kPrime;
                // Restarts after a colon: for "x:ref" hash_ covers all five characters, localHash_
                // only "ref".
                localHash_ = c == ':' ? kOffset : (localHash_ ^ static_cast<unsigned char>(c)) * kPrime;
            }
            break;
        case State::AfterName:
            if (c == '=') {
                state_ = State::ValueStart;
            } else if (c == '>') {
                state_ = State::Text;
            } else if (!blank(c) && c != '/') {
                state_ = State::AttributeName;
                hash_ = localHash_ = (kOffset ^ static_cast<unsigned char>(c)) * kPrime;
            }
            break;
        case State::ValueStart:
            if (c == '"' || c == '\'') {
                state_ = State::Quoted, quote_ = c;
            } else if (c == '>') {
                state_ = State::Text;
            } else if (!blank(c)) {
                state_ = State::Unquoted;
            }
            break;
        case State::Quoted:
            // Only the quote that opened the value closes it, so ">" or "<" inside is no markup.
            if (c == quote_)
                state_ = State::Tag;
            break;
        case State::Unquoted:
            if (c == '>')
                state_ = State::Text;
            else if (blank(c))
                state_ = State::Tag;
            break;
        }
    }
    return true;
}

}  // namespace kavorm::markup
