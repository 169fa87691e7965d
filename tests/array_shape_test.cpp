// The shape of a SOAP-encoded array from its attribute texts: declared size,
// offset and item positions, each number checked against its dimension and
// folded without wrapping; a table of texts and what they declare.
#include "service/encoding/array_shape.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kavorm::test {
namespace {

using arrays::Position;

constexpr std::int64_t k2p40 = std::int64_t{1} << 40;

// One row of texts and the result expected of them. The fields from outside down are checked in
// order: an outside row says nothing more, and items matters only when known is true.
struct ShapeCase {
    const char* name;
    const char* size;    // the size text as the runtime keeps it (SOAP 1.1: from the last "[")
    const char* offset;  // SOAP-ENC:offset
    // Version 2 sizes are bare, as in "2 3", where version 1 has brackets; "*" leaves the size
    // open.
    int version;
    // Several indices are each held to their own dimension: in "[2,3]" the offset "[0,3]" is
    // outside although it would fold to 3, below the 6 items. With dimensions of 2^40,
    // "[0,12582911,1099511627766]" would wrap to a negative 64-bit number and seem small.
    bool outside;
    // False when the texts give no usable size: "[1000000]" is known, "[1001,1000]" is not, since
    // its 1001000 items exceed the limit. A 0 dimension makes the size a known 0 even beside a
    // number too large for 64 bits.
    bool known;
    // What is left after the offset: "[2,3]" with "[1,1]" starts at 1 * 3 + 1 = 4 and holds 6 - 4
    // = 2.
    std::int64_t items;  // items held, when known
    std::int64_t first;  // the offset
};

void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

// clang-format off
const ShapeCase kShapes[] = {
    {"OneDimension", "[3]", "", 1, false, true, 3, 0},
    {"Dimensions", "[2,3]", "", 1, false, true, 6, 0},
    {"BlankSeparated", "[2 3]", "", 1, false, true, 6, 0},
    {"Soap12WithoutBrackets", "2 3", "", 2, false, true, 6, 0},
    {"Soap12Star", "*", "", 2, false, false, 0, 0},
    {"NoSize", "", "", 1, false, false, 0, 0},
    {"NegativeDimension", "[-3]", "", 1, false, false, 0, 0},
    {"MissingDimension", "[2,]", "", 1, false, false, 0, 0},
    {"AtTheLimit", "[1000000]", "", 1, false, true, 1000000, 0},
    {"PastTheLimit", "[1000001]", "", 1, false, false, 0, 0},
    {"ProductPastTheLimit", "[1001,1000]", "", 1, false, false, 0, 0},
    {"ProductPast64Bits", "[1099511627776,1099511627776]", "", 1, false, false, 0, 0},
    {"NumberPast64Bits", "[99999999999999999999999]", "", 1, false, false, 0, 0},
    // A 0 dimension declares no items, whatever the others are.
    {"ZeroBesideHugeDimensions", "[0,1099511627776,1099511627776]", "", 1, false, true, 0, 0},
    {"ZeroAfterHugeDimension", "[2000000,0]", "", 1, false, true, 0, 0},
    {"ZeroBesideNumberPast64Bits", "[0,99999999999999999999999]", "", 1, false, true, 0, 0},
    {"SixteenDimensions", "[1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,2]", "", 1, false, true, 2, 0},
    {"SeventeenDimensions", "[1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,2]", "", 1, false, false, 0, 0},
    // Offsets.
    {"Offset", "[4]", "[2]", 1, false, true, 2, 2},
    {"OffsetAtTheEnd", "[4]", "[4]", 1, false, true, 0, 4},
    {"OffsetPastTheEnd", "[4]", "[5]", 1, true, false, 0, 0},
    {"OffsetRowMajor", "[2,3]", "[1,1]", 1, false, true, 2, 4},
    {"OffsetSingleIndexIsRowMajor", "[2,3]", "[4]", 1, false, true, 2, 4},
    {"OffsetInnerIndexAtItsDimension", "[2,3]", "[0,3]", 1, true, false, 0, 0},
    {"OffsetFirstIndexPastItsDimension", "[2,3]", "[2,1]", 1, true, false, 0, 0},
    {"OffsetMoreIndicesThanDimensions", "[6]", "[0,1]", 1, true, false, 0, 0},
    {"OffsetFoldedPast64Bits", "[0,1099511627776,1099511627776]", "[0,12582911,1099511627766]", 1, true, false, 0, 0},
    {"OffsetFoldedPast32Bits", "[0,1099511627776,1099511627776]", "[0,16777215,1097364144123]", 1, true, false, 0, 0},
    {"OffsetInZeroDimension", "[0]", "[0]", 1, false, true, 0, 0},
    {"OffsetPastZeroDimension", "[0]", "[1]", 1, true, false, 0, 0},
    {"OffsetPastInt", "[4294967300]", "[4294967297]", 1, true, false, 0, 0},
    {"OffsetOfUndeterminedSize", "[2000000]", "[1999999]", 1, false, false, 0, 1999999},
    {"OffsetPastUndeterminedSize", "[2000000]", "[2000001]", 1, true, false, 0, 0},
    {"OffsetWithoutSize", "", "[7]", 1, false, false, 0, 7},
    {"OffsetPastIntWithoutSize", "", "[2147483648]", 1, true, false, 0, 0},
    {"OffsetNumberPast64Bits", "", "[99999999999999999999999]", 1, true, false, 0, 0},
    // Malformed offsets, and several indices with no dimensions to fold them
    // with, are ignored.
    {"OffsetNegative", "[3]", "[-1]", 1, false, true, 3, 0},
    {"OffsetWithoutBrackets", "[3]", "2", 1, false, true, 3, 0},
    {"OffsetIndicesWithoutSize", "", "[1,2]", 1, false, false, 0, 0},
};
// clang-format on

class ArrayShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ArrayShape, DeclaresWhatItsTextsSay) {
    const ShapeCase& c = GetParam();
    const arrays::Shape shape = arrays::shapeOf(c.size, c.offset, c.version);
    EXPECT_EQ(shape.outside, c.outside);
    // The zeros in an outside row are fillers, so the other members are not compared with them.
    if (c.outside)
        return;
    EXPECT_EQ(shape.known, c.known);
    if (c.known) {
        EXPECT_EQ(shape.size, c.items);
    }
    // Compared for an unknown size too: "[2000000]" with "[1999999]" must still give 1999999,
    // while a malformed offset gives 0.
    EXPECT_EQ(shape.offset, c.first);
}

// Row names become test names, so they must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Texts, ArrayShape, ::testing::ValuesIn(kShapes),
                         [](const auto& p) { return std::string(p.param.name); });

struct PositionCase {
    const char* name;
    const char* size;
    const char* offset;
    // Whatever character stands first is skipped, so "2" has no digits left and reads as 0, as
    // "[]" does.
    const char* position;
    // Counted from the offset, not from the start of the array: with offset "[2]", position "[3]"
    // is item 1 and "[1]" lies before the first.
    std::int64_t index;  // -1: outside
};

void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.name; }

// clang-format off
const PositionCase kPositions[] = {
    {"First", "[3]", "", "[0]", 0},
    {"Last", "[3]", "", "[2]", 2},
    {"PastTheLast", "[3]", "", "[3]", -1},
    {"Negative", "[3]", "", "[-1]", -1},
    {"FromTheOffset", "[4]", "[2]", "[3]", 1},
    {"BeforeTheOffset", "[4]", "[2]", "[1]", -1},
    {"RowMajor", "[2,3]", "", "[1,2]", 5},
    {"InnerIndexAtItsDimension", "[2,3]", "", "[0,3]", -1},
    {"MoreIndicesThanDimensions", "[3]", "", "[0,1]", -1},
    {"SingleIndexIsRowMajor", "[2,3]", "", "[4]", 4},
    // Each number as strtol reads it, without wrapping at 32 or 64 bits.
    {"Past32Bits", "[3]", "", "[4294967297]", -1},
    {"Past64Bits", "[3]", "", "[18446744073709551617]", -1},
    {"NegativePast64Bits", "[3]", "", "[-18446744073709551617]", -1},
    {"InnerIndexPast32Bits", "[2,3]", "", "[0,4294967297]", -1},
    {"FoldedPast64Bits", "[0,1099511627776,1099511627776]", "", "[0,12582911,1099511627766]", -1},
    {"BlanksAndSign", "[3]", "", "[ +2]", 2},
    {"DigitsThenLetters", "[3]", "", "[1x]", 1},
    {"NoDigitsReadsZero", "[3]", "", "[]", 0},
    {"FirstCharacterSkipped", "[3]", "", "2", 0},
};
// clang-format on

class ArrayPosition : public ::testing::TestWithParam<PositionCase> {};

TEST_P(ArrayPosition, PlacesTheItemOrFindsItOutside) {
    const PositionCase& c = GetParam();
    const arrays::Shape shape = arrays::shapeOf(c.size, c.offset, 1);
    ASSERT_FALSE(shape.outside);
    arrays::Indices indices;
    // Parsing has to succeed for a negative or huge index as well; finding it outside is left to
    // placeIn.
    ASSERT_TRUE(arrays::parsePosition(c.position, indices));
    std::int64_t index = -1;
    const Position place = arrays::placeIn(shape, indices, index);
    // Position "[1,2]" in "[2,3]" gives 1 * 3 + 2 = 5. "[4294967297]" is 2^32 + 1 and would pass
    // for item 1 if cut to 32 bits, so Outside shows that the number was not cut.
    EXPECT_EQ(place, c.index < 0 ? Position::Outside : Position::At);
    if (c.index >= 0) {
        EXPECT_EQ(index, c.index);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, ArrayPosition, ::testing::ValuesIn(kPositions),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ArrayPositionText, KeepsSixteenIndicesAndEndsAtTheBracket) {
    arrays::Indices indices;
    EXPECT_FALSE(arrays::parsePosition("", indices));
    // Numbers past the sixteenth are dropped without failing the parse.
    ASSERT_TRUE(arrays::parsePosition("[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18]", indices));
    ASSERT_EQ(indices.count, 16);
    EXPECT_EQ(indices.value[15], 16);
    // The same indices object is used again, so count has to start over instead of staying at 16.
    ASSERT_TRUE(arrays::parsePosition("[1,2]3,4", indices));
    EXPECT_EQ(indices.count, 2);
    ASSERT_TRUE(arrays::parsePosition("[1099511627777]", indices));
    // The text is 2^40 + 1, one more than the huge dimension in the tables, and must read as
    // kBeyond. The next check keeps kBeyond itself above 2^40, so an index that large cannot fit
    // such a dimension.
    EXPECT_EQ(indices.value[0], arrays::Indices::kBeyond);
    EXPECT_GT(arrays::Indices::kBeyond, k2p40);
}

}  // namespace
}  // namespace kavorm::test
