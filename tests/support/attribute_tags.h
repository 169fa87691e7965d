// Start tags of many attributes for the attribute-name counter's tests:
// names that differ only at their end, and where each name ends in the tag.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kavorm::test {

// A name of `length` bytes that ends in the digits of `i` after `fill`.
inline std::string lateName(size_t i, size_t length, char fill = 'n') {
    const std::string digits = std::to_string(i);
    return std::string(length - digits.size(), fill) + digits;
}

// The names of `i` from 0 to n - 1.
inline std::vector<std::string> lateNames(size_t n, size_t length, char fill = 'n') {
    std::vector<std::string> names;
    for (size_t i = 0; i < n; ++i)
        names.push_back(lateName(i, length, fill));
    return names;
}

// `<e a="" b="" .../>` with the names in their order, and where each name
// ends (the offset of the "=" after it).
struct AttributeTag {
    std::string text;
    std::vector<size_t> ends;
};

inline AttributeTag tagWith(const std::vector<std::string>& names) {
    AttributeTag tag{"<e", {}};
    for (const std::string& name : names) {
        tag.text += " " + name;
        tag.ends.push_back(tag.text.size());
        tag.text += "=\"\"";
    }
    tag.text += "/>";
    return tag;
}

}  // namespace kavorm::test
