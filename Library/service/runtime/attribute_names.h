// The distinct attribute names of a reply, counted in its bytes as they are
// received, before the runtime parses them: a reply with more than
// limits::kMaxAttributeNames names, or more multi-reference attributes ("id",
// "href", "ref" with or without a prefix) than limits::kMaxReferences, is
// refused (see there why).
//
// The count follows the XML markup only as far as it needs to: start tags
// and their attributes, quoted values, end tags, comments, CDATA sections,
// processing instructions and declarations; everything else is text. Bytes
// before the XML (an HTTP header, chunk sizes) are text as well, unless they
// hold a "<"; then they count at worst a few names more.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kavorm::markup {

class AttributeNames {
  public:
    // Takes the next `n` received bytes; false once the reply holds more
    // distinct attribute names, or more multi-reference attributes, than
    // their limits.
    bool take(const char* bytes, size_t n);

    size_t count() const { return count_; }

  private:
    enum class State : unsigned char {
        Text,
        Open,
        Name,
        Tag,
        AttributeName,
        AfterName,
        ValueStart,
        Quoted,
        Unquoted,
        Skip,
        Bang,
        BangDash
    };
    bool addName();
    bool countReference();

    State state_ = State::Text;
    char quote_ = 0;
    const char* terminator_ = nullptr;  // what ends the markup being skipped ("-->", "]]>", "?>", ">")
    size_t matched_ = 0;                // of the terminator
    std::uint64_t hash_ = 0;            // of the attribute name being read
    std::uint64_t localHash_ = 0;       // of its part after the last ':'
    size_t references_ = 0;
    size_t count_ = 0;
    static constexpr size_t kSlots = 1024;  // > 2 x the limit: short probes
    std::uint64_t names_[kSlots] = {};
};

}  // namespace kavorm::markup
