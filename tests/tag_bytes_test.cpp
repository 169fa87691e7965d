// The ends of a start tag's names and quoted values and of an end tag's
// name found sixteen bytes at a
// time are those the byte-at-a-time readers find: from every offset of
// random texts over bytes of every kind (name bytes, blanks, quotes, "<",
// "&", "/", other controls, 0x7F, bytes from 0x80) up to every end, and for
// every byte value in every place of a block.
#include "service/scanners/tag_bytes.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kavorm::test {
namespace {

const char kBytes[] = "aZ09_-.:/\"' \t\r\n<&>=@[`{\x01\x0b\x7f\x80\xff";
const std::string kAlphabet(kBytes, sizeof kBytes);  // its NUL among them

std::vector<unsigned char> randomText(std::mt19937& random, size_t size, size_t runOf) {
    std::vector<unsigned char> text(size);
    for (unsigned char& c : text)
        c = random() % runOf == 0 ? static_cast<unsigned char>(kAlphabet[random() % kAlphabet.size()]) : 'n';
    return text;
}

TEST(TagBytes, EndsAsTheByteReadersOnRandomTexts) {
    std::mt19937 random(16);
    for (int round = 0; round < 400; ++round) {
        const std::vector<unsigned char> text = randomText(random, 1 + random() % 70, 1 + random() % 24);
        const unsigned char* b = text.data();
        for (size_t n = 0; n <= text.size(); ++n) {
            for (size_t p = 0; p <= n; ++p) {
                ASSERT_EQ(tags::nameEnd(b, p, n), tags::nameEndBytewise(b, p, n)) << round << " " << p << " " << n;
                ASSERT_EQ(tags::endTagNameEnd(b, p, n), tags::endTagNameEndBytewise(b, p, n))
                    << round << " " << p << " " << n;
                for (unsigned char quote : {'"', '\''})
                    ASSERT_EQ(tags::valueEnd(b, p, n, quote), tags::valueEndBytewise(b, p, n, quote))
                        << round << " " << p << " " << n;
            }
        }
    }
}

// Each byte value at each place of a 40-byte run of name bytes, and of one
// of plain value bytes.
TEST(TagBytes, EndsAsTheByteReadersForEveryByteInEveryPlace) {
    for (int c = 0; c < 256; ++c) {
        for (size_t at = 0; at < 40; ++at) {
            std::vector<unsigned char> names(40, 'k'), values(40, 'v');
            names[at] = values[at] = static_cast<unsigned char>(c);
            ASSERT_EQ(tags::nameEnd(names.data(), 0, names.size()),
                      tags::nameEndBytewise(names.data(), 0, names.size()))
                << c << " at " << at;
            ASSERT_EQ(tags::endTagNameEnd(names.data(), 0, names.size()),
                      tags::endTagNameEndBytewise(names.data(), 0, names.size()))
                << c << " at " << at;
            for (unsigned char quote : {'"', '\''})
                ASSERT_EQ(tags::valueEnd(values.data(), 0, values.size(), quote),
                          tags::valueEndBytewise(values.data(), 0, values.size(), quote))
                    << c << " at " << at;
        }
    }
}

}  // namespace
}  // namespace kavorm::test
