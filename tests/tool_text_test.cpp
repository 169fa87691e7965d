// The tools' text of bytes: which values are UTF-8 (JSON shows only those as
// text), and JSON strings of any bytes.
#include "byte_text.h"

#include <gtest/gtest.h>

namespace kavorm::test {
namespace {

using tools::isUtf8;
using tools::jsonString;

// The refusals sit right beside the last accepted value, so a boundary moved by one fails here: f4
// 8f bf bf is U+10FFFF and passes, f4 90 80 80 would be U+110000 and fails; ed 9f bf is U+D7FF and
// passes, ed a0 80 is the surrogate U+D800 and fails.
TEST(ToolText, TellsUtf8) {
    // Bytes holding a zero need the explicit length, as in ZeroByte; a plain literal would end at
    // the zero.
    struct Case {
        const char* name;
        std::string bytes;
        bool utf8;
    };
    // clang-format off
    const Case cases[] = {
        {"Empty", "", true},
        {"Ascii", "kavorm-io-01", true},
        {"ZeroByte", std::string("a\0b", 3), true},
        {"TwoBytes", "gr\xc3\xbc\xc3\x9f", true},
        {"ThreeBytes", "\xe2\x82\xac", true},
        {"FourBytes", "\xf0\x9f\x98\x80", true},
        {"HighestCodePoint", "\xf4\x8f\xbf\xbf", true},
        {"AboveHighest", "\xf4\x90\x80\x80", false},
        {"F5Lead", "\xf5\x80\x80\x80", false},
        {"LoneContinuation", "a\x80", false},
        {"Latin1", "gr\xfc", false},
        {"OverlongSlash", "\xc0\xaf", false},
        {"OverlongC1", "\xc1\xbf", false},
        {"OverlongThree", "\xe0\x80\xaf", false},
        {"OverlongFour", "\xf0\x8f\xbf\xbf", false},
        {"Surrogate", "\xed\xa0\x80", false},
        {"LastBelowSurrogates", "\xed\x9f\xbf", true},
        {"CutShortAtTheEnd", "ab\xe2\x82", false},
        {"ContinuationMissing", "\xe2\x82z", false},
        {"FFByte", "\xff", false},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Names the case in a failure message, since the expectation below shows only true or
        // false.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isUtf8(c.bytes), c.utf8);
    }
}

TEST(ToolText, WritesJsonStrings) {
    struct Case {
        const char* name;
        std::string bytes, json;
    };
    // clang-format off
    const Case cases[] = {
        {"Plain", "hostname", "\"hostname\""},
        {"QuoteAndBackslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
        {"ControlCharacters", std::string("\0\n\x1f\x7f", 4), "\"\\u0000\\u000a\\u001f\\u007f\""},
        {"Utf8AsItIs", "gr\xc3\xbc\xc3\x9f \xe2\x82\xac", "\"gr\xc3\xbc\xc3\x9f \xe2\x82\xac\""},
        {"OtherBytesAsLatin1", "gr\xfc\xc3", "\"gr\\u00fc\\u00c3\""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(jsonString(c.bytes), c.json);
    }
}

}  // namespace
}  // namespace kavorm::test
