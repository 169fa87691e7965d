// The hexadecimal codec the host program, the tools and the tests share:
// every byte value both ways, and the texts it refuses.
#include "hex_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavorm::test {
namespace {

TEST(HexText, EveryByteValueRoundTrips) {
    std::vector<unsigned char> all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<unsigned char>(b));
    const std::string text = hex::toHex(all.data(), all.size());
    ASSERT_EQ(text.size(), 512u);
    EXPECT_EQ(text.substr(0, 8), "00010203");
    EXPECT_EQ(text.substr(504), "fcfdfeff");
    EXPECT_EQ(hex::fromHex(text), all);
}

struct TextCase {
    const char* text;
    std::optional<std::vector<unsigned char>> bytes;
};

TEST(HexText, ReadsEitherCaseAndRefusesAnythingElse) {
    // clang-format off
    const TextCase cases[] = {
        {"", std::vector<unsigned char>{}},
        {"6162", std::vector<unsigned char>{0x61, 0x62}},
        {"AbCd", std::vector<unsigned char>{0xab, 0xcd}},
        {"a", std::nullopt},     // odd length
        {"0g", std::nullopt},    // no digit
        {"zz", std::nullopt},
        {" 61", std::nullopt},   // blank
        {"61-2", std::nullopt},
    };
    // clang-format on
    for (const TextCase& c : cases)
        EXPECT_EQ(hex::fromHex(c.text), c.bytes) << '"' << c.text << '"';
}

}  // namespace
}  // namespace kavorm::test
