// The VormCommonPrivate schema: every element through the element dispatch,
// the fixed 16- and 32-byte arrays, the two update requests and the replies
// that embed a "VormCommonPrivate:ByteArrayResponse".
#include "support/vocabulary_support.h"

#include <vector>

namespace kavorm::test::vocabulary {
namespace {

// Gives count consecutive values upwards from first, and an empty list for a count of 0. Nothing
// limits the values to a byte, so the caller has to: countingBytes(240, 16) runs from 240 to 255
// and just fits.
std::vector<int> countingBytes(int first, int count) {
    std::vector<int> bytes;
    for (int i = 0; i < count; ++i)
        bytes.push_back(first + i);
    return bytes;
}

// Builds the nested reply: statusPair already yields an sResponse element, and wrapping it
// together with sArray in another sResponse gives the status two levels down, where
// unsigned64Response and unsignedlongResponse hold it.
std::string byteArrayStatus(int returnValue, int syserrno, const std::vector<int>& bytes) {
    return child("sResponse", statusPair(returnValue, syserrno) + encodedBytes("sArray", bytes));
}

// clang-format off
const ElementRow kCommonPrivateElements[] = {
    {records::VormCommonPrivate__GetConfigurationValue,
     encodedBytes("key", {97, 98, 0})},
    {records::VormCommonPrivate__ByteArrayResponse,
     statusPair(1, 2) + encodedBytes("sArray", {49, 0})},
    {records::VormCommonPrivate__Response,
     child("iReturnValue", -1) + child("syserrno", 5)},
    {records::VormCommonPrivate__GetSubsystemAndSubsystemStatusValue,
     encodedBytes("SubsystemName", {65, 0}) + encodedBytes("SubsystemStateName", {66, 0})},
    {records::VormCommonPrivate__GetSubsystemStatus,
     encodedBytes("subsystemname", {67})},
    {records::VormCommonPrivate__ForceReboot, ""},
    {records::VormCommonPrivate__SetConfigurationValue,
     encodedBytes("key", {107, 0}) + encodedBytes("value", {118, 0})},
    {records::VormCommonPrivate__FirmwareUpdate,
     encodedBytes("pByteArrayInput", {1, 2, 3}) + child("ulEOF", 1)},
    {records::VormCommonPrivate__MMCValidate, child("index", 2)},
    {records::VormCommonPrivate__MMCUpdate,
     child("index", 3) + child("Signature", fixedBytes(16, countingBytes(240, 16))) +
         child("pByteArrayInput", "AQID") + child("ulEOF", 1)},
    {records::VormCommonPrivate__GetMMCSize, child("index", 4)},
    {records::VormCommonPrivate__unsignedByte32FixedArrayParam,
     fixedBytes(32, countingBytes(1, 32))},
    {records::VormCommonPrivate__unsignedByte16FixedArrayParam,
     fixedBytes(16, countingBytes(100, 16))},
    {records::VormCommonPrivate__GetSubsystemAndSubsystemStatusValueResponse,
     statusPair(3, 4) + child("ulSubsystemValue", 5) + child("ulSubsystemStateValue", 6) + child("ulInfo", 7)},
    {records::VormCommonPrivate__unsigned64Response,
     child("ulHigh", 1) + child("ulLow", 4294967295LL) + byteArrayStatus(8, 9, {10})},
    {records::VormCommonPrivate__unsignedlongResponse,
     child("ulValue", 77) + byteArrayStatus(-1, 11, {12, 13})},
};
// clang-format on
const bool kCommonPrivateElementsRegistered = registerRows(kCommonPrivateElements);

// Adds nothing to the gtest base; it exists so that the rows form a suite with its own name.
class CommonPrivateElements : public ::testing::TestWithParam<ElementRow> {};

TEST_P(CommonPrivateElements, RoundTripThroughTheDispatch) { expectRoundTrip(GetParam()); }

// ValuesIn turns each row of the table into a test of its own, so a new record is covered by
// adding a row, and one failing row does not stop the others.
INSTANTIATE_TEST_SUITE_P(VormCommonPrivate, CommonPrivateElements, ::testing::ValuesIn(kCommonPrivateElements),
                         rowName);

// ---- Written forms ----

TEST(CommonPrivateWriting, ZeroBytesOfA32ByteParameterAreAllWritten) {
    // The braces zero all 32 bytes, and the expected text relies on that.
    VormCommonPrivate__unsignedByte32FixedArrayParam p{};
    // The first argument is the place where records with pointer fields run their soap_serialize
    // function; this record holds its bytes inline, so it stays empty. The -1 asks for no id
    // attribute, and the empty type string keeps xsi:type off the outer tag.
    std::string written = writeToMemory(
        {}, [&](soap* s) { return soap_out_VormCommonPrivate__unsignedByte32FixedArrayParam(s, "p", -1, &p, ""); });
    // The array has a fixed length, so a zero is data and not padding: a writer that dropped
    // trailing zeros would produce fewer than the 32 items built here.
    std::string items;
    for (int i = 0; i < 32; ++i)
        items += "<item>0</item>";
    EXPECT_EQ(written, "<p><ulValue xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:unsignedByte[32]\">" + items +
                           "</ulValue></p>");
}

// A record without fields still has to be written as a separate start and end tag, not as a single
// empty-element tag; the comparison is on the exact text.
TEST(CommonPrivateWriting, ForceRebootIsAStartAndEndTag) {
    VormCommonPrivate__ForceReboot r{};
    EXPECT_EQ(writeToMemory({},
                            [&](soap* s) {
                                return soap_out_VormCommonPrivate__ForceReboot(s, "VormCommonPrivate:ForceReboot", -1,
                                                                               &r, "");
                            }),
              "<VormCommonPrivate:ForceReboot></VormCommonPrivate:ForceReboot>");
}

TEST(CommonPrivateWriting, SignatureSitsTwoLevelsDownAndUpdateBytesAreBase64) {
    VormCommonPrivate__unsignedByte16FixedArrayParam signature{};
    // Only the last of the 16 bytes is set, so a writer that stops early or shifts the items by
    // one cannot produce the expected text.
    signature.ulValue.item[15] = 9;
    // These two bytes bring out the special characters of the base64 alphabet: the bits 111110
    // 111111 1111 (padded with 00) are the values 62, 63 and 60, which gives "+/8=" with its one
    // padding sign.
    unsigned char data[] = {0xfb, 0xff};
    xsd__base64Binary bytes{data, 2};
    // The initializers go by position: index, Signature, pByteArrayInput, ulEOF. The record stores
    // the addresses of signature and bytes, so both must stay alive until the writing is done.
    VormCommonPrivate__MMCUpdate update{7, &signature, &bytes, 0};
    std::vector<int> expected(16, 0);
    expected[15] = 9;
    // The serialize step runs before the output step because this record reaches its signature and
    // its bytes through pointers, which gSOAP has to visit before it writes them.
    EXPECT_EQ(writeToMemory([&](soap* s) { soap_serialize_VormCommonPrivate__MMCUpdate(s, &update); },
                            [&](soap* s) { return soap_out_VormCommonPrivate__MMCUpdate(s, "u", -1, &update, ""); }),
              "<u><index>7</index>" + child("Signature", fixedBytes(16, expected)) +
                  "<pByteArrayInput>+/8=</pByteArrayInput><ulEOF>0</ulEOF></u>");
}

// ---- Reading ----

template <typename Record>
const Record& as(const void* record) {
    // The cast is unchecked: Record must be the type that the reader reported for this pointer, or
    // the fields read through the reference are meaningless.
    return *static_cast<const Record*>(record);
}

// Joins its parts as raw text without escaping, so children may hold markup. The name is repeated
// in the end tag and therefore cannot carry attributes.
std::string element(const std::string& name, const std::string& children) {
    return "<" + name + ">" + children + "</" + name + ">";
}

// The attributes are placed directly after "<ulValue", so text that is not empty must begin with
// its own space. Passing "" leaves the array without any declared type.
std::string param16(const std::string& attributes, const std::string& items) {
    return element("VormCommonPrivate:unsignedByte16FixedArrayParam",
                   "<ulValue" + attributes + ">" + items + "</ulValue>");
}

// Same construction as param16, with the same need for a leading space, around the 32-byte
// element.
std::string param32(const std::string& attributes, const std::string& items) {
    return element("VormCommonPrivate:unsignedByte32FixedArrayParam",
                   "<ulValue" + attributes + ">" + items + "</ulValue>");
}

// Writes the bare items without the ulValue element around them, so that cases can mix them with
// handwritten items. The name can be changed because the reader is expected to go by order and not
// by item name.
std::string itemsOf(const std::vector<int>& bytes, const std::string& name = "item") {
    std::string text;
    for (int b : bytes)
        text += child(name, b);
    return text;
}

// Starts with a space because param16 appends it directly to the tag name.
const std::string kArrayType16 = " xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:unsignedByte[16]\"";

// Checks the 16 bytes of a 16-byte parameter.
std::function<void(const void*, int)> bytes16(const std::vector<int>& expected) {
    // The expected bytes are captured by copy: the list given to bytes16 is a temporary that is
    // gone when the case finally runs.
    return [expected](const void* p, int type) {
        // Comes before the cast because as() does not check the type; a wrong one leaves the
        // lambda here instead of reading through a wrong reference.
        ASSERT_EQ(type, SOAP_TYPE_VormCommonPrivate__unsignedByte16FixedArrayParam);
        const auto& r = as<VormCommonPrivate__unsignedByte16FixedArrayParam>(p);
        // Widened to int so that a failed comparison prints numbers and not characters.
        std::vector<int> actual(r.ulValue.item, r.ulValue.item + 16);
        std::vector<int> want = expected;
        // Fills a short expectation with zeros, so {1, 2, 3} stands for those three bytes and
        // thirteen zeros. The comparison thereby also proves that positions without an item were
        // left at zero.
        want.resize(16, 0);
        EXPECT_EQ(actual, want);
    };
}

// Each ReadCase holds a name, the XML, whether strict validation is on, the expected result code
// and a check of the record. The check is nullptr where reading is expected to fail.
class FixedArrayReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(FixedArrayReading, FillsPositionsWithinBounds) { expectRead(GetParam()); }

// Positions count from 0. With "[4]" on the second item, 1 lands at 0, 5 at 4, and the next item,
// 6, at 5. Too many items are no error: of 20 the first 16 are kept, and after "[15]" the items 7
// and 8 are dropped. An explicit "[16]" is outside the array and gives SOAP_IOB. Strict validation
// is off throughout.
INSTANTIATE_TEST_SUITE_P(
    VormCommonPrivate, FixedArrayReading,
    ::testing::Values(
        ReadCase{"ShortArrayEndsInZeros", param16(kArrayType16, itemsOf({1, 2, 3})), false, SOAP_OK,
                 bytes16({1, 2, 3})},
        ReadCase{"LongArrayKeepsTheFirstItems", param16(kArrayType16, itemsOf(countingBytes(1, 20))), false, SOAP_OK,
                 bytes16(countingBytes(1, 16))},
        ReadCase{"ItemsOfAnyNameAndNoArrayType", param16("", itemsOf({4, 5}, "byte")), false, SOAP_OK, bytes16({4, 5})},
        ReadCase{"PositionOfTheLastIndexSetsItAndEndsTheArray",
                 param16(kArrayType16, "<item SOAP-ENC:position=\"[15]\">6</item>" + itemsOf({7, 8})), false, SOAP_OK,
                 bytes16({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6})},
        ReadCase{"PositionMovesTheFollowingItems",
                 param16(kArrayType16, itemsOf({1}) + "<item SOAP-ENC:position=\"[4]\">5</item>" + itemsOf({6})), false,
                 SOAP_OK, bytes16({1, 0, 0, 0, 5, 6})},
        ReadCase{"PositionBeyondTheArray", param16(kArrayType16, "<item SOAP-ENC:position=\"[16]\">6</item>"), false,
                 SOAP_IOB, nullptr},
        ReadCase{"OffsetIsIgnored", param16(kArrayType16 + " SOAP-ENC:offset=\"[4]\"", itemsOf({9, 8})), false, SOAP_OK,
                 bytes16({9, 8})},
        ReadCase{"DeclaredDimensionIsNotExamined",
                 param32(" SOAP-ENC:arrayType=\"xsd:unsignedByte[5]\"", itemsOf(countingBytes(1, 7))), false, SOAP_OK,
                 [](const void* p, int) {
                     const auto& r = as<VormCommonPrivate__unsignedByte32FixedArrayParam>(p);
                     // The attribute declares 5 items but 7 are sent. The seventh arriving here
                     // shows that the record's own size of 32 is the limit, and the zero after it
                     // that nothing more was filled.
                     EXPECT_EQ(r.ulValue.item[6], 7);
                     EXPECT_EQ(r.ulValue.item[7], 0);
                 }},
        ReadCase{"GeneralItemTypeIsAccepted", param16(" SOAP-ENC:arrayType=\"xsd:anyType[16]\"", itemsOf({3})), false,
                 SOAP_OK, bytes16({3})},
        ReadCase{"AnotherItemTypeIsATypeMismatch", param32(" SOAP-ENC:arrayType=\"xsd:int[32]\"", itemsOf({1})), false,
                 SOAP_TYPE, nullptr},
        ReadCase{"ItemTypedAsAnotherType", param16("", "<item xsi:type=\"xsd:string\">1</item>"), false, SOAP_TYPE,
                 nullptr},
        ReadCase{"ItemOutOfRange", param16("", itemsOf({256})), false, SOAP_TYPE, nullptr},
        ReadCase{"EmptyElementTagGivesZeros", element("VormCommonPrivate:unsignedByte16FixedArrayParam", "<ulValue/>"),
                 false, SOAP_OK, bytes16({})},
        ReadCase{"MalformedEndTagIsAnIndexError",
                 element("VormCommonPrivate:unsignedByte16FixedArrayParam",
                         "<ulValue>" + itemsOf({1, 2}) + "</ulValue junk>"),
                 false, SOAP_IOB, nullptr}),
    caseName);

// Kept apart from FixedArrayReading, though both run expectRead, so that the cases about whole
// records are reported under their own suite name.
class CommonPrivateReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(CommonPrivateReading, DecidesAsTheSchemaSays) { expectRead(GetParam()); }

// Where a case fails with SOAP_TYPE, the xsi:type alone decides: a Signature holding a proper
// 16-byte array is still refused when it is labelled as the 32-byte parameter. Strict validation
// is off in these cases, so missing fields and unknown children are tolerated.
INSTANTIATE_TEST_SUITE_P(
    VormCommonPrivate, CommonPrivateReading,
    ::testing::Values(
        ReadCase{"ForceRebootSkipsItsChildren", element("VormCommonPrivate:ForceReboot", "<now>1</now><later/>"), false,
                 SOAP_OK, [](const void*, int type) { EXPECT_EQ(type, SOAP_TYPE_VormCommonPrivate__ForceReboot); }},
        ReadCase{
            "LowerCaseSubsystemNameIsItsOwnField",
            element("VormCommonPrivate:GetSubsystemStatus", encodedBytes("SubsystemName", {1})), false, SOAP_OK,
            [](const void* p, int) { EXPECT_EQ(as<VormCommonPrivate__GetSubsystemStatus>(p).subsystemname, nullptr); }},
        ReadCase{"MMCUpdateWithoutEndMarkAndTwoIndexes",
                 element("VormCommonPrivate:MMCUpdate", child("index", 5) + child("index", 6)), false, SOAP_OK,
                 [](const void* p, int) {
                     const auto& r = as<VormCommonPrivate__MMCUpdate>(p);
                     // Two index elements were sent, 5 and then 6; the first is kept and the
                     // second is passed over without an error.
                     EXPECT_EQ(r.index, 5u);
                     // A missing value field reads as 0, so without strict validation an absent
                     // ulEOF cannot be told from one sent as 0.
                     EXPECT_EQ(r.ulEOF, 0u);
                     EXPECT_EQ(r.Signature, nullptr);
                     EXPECT_EQ(r.pByteArrayInput, nullptr);
                 }},
        ReadCase{"SignatureTypedAsItsRecord",
                 element("VormCommonPrivate:MMCUpdate",
                         "<Signature xsi:type=\"VormCommonPrivate:unsignedByte16FixedArrayParam\">" +
                             fixedBytes(16, {42}) + "</Signature>"),
                 false, SOAP_OK,
                 [](const void* p, int) {
                     const auto* s = as<VormCommonPrivate__MMCUpdate>(p).Signature;
                     // Must be an ASSERT, since the next line dereferences the pointer.
                     ASSERT_NE(s, nullptr);
                     EXPECT_EQ(s->ulValue.item[0], 42);
                 }},
        ReadCase{"SignatureTypedAsTheOtherParameter",
                 element("VormCommonPrivate:MMCUpdate",
                         "<Signature xsi:type=\"VormCommonPrivate:unsignedByte32FixedArrayParam\">" +
                             fixedBytes(16, {42}) + "</Signature>"),
                 false, SOAP_TYPE, nullptr},
        ReadCase{"NilSignatureStaysNull",
                 element("VormCommonPrivate:MMCUpdate", "<Signature xsi:nil=\"true\"/>" + child("index", 1)), false,
                 SOAP_OK,
                 [](const void* p, int) {
                     // The nil element leaves the pointer null, and the index that follows it must
                     // still be read.
                     EXPECT_EQ(as<VormCommonPrivate__MMCUpdate>(p).Signature, nullptr);
                     EXPECT_EQ(as<VormCommonPrivate__MMCUpdate>(p).index, 1u);
                 }},
        ReadCase{"UpdateBytesAreBase64InMMCUpdate",
                 element("VormCommonPrivate:MMCUpdate", child("pByteArrayInput", "AQ\nID")), false, SOAP_OK,
                 [](const void* p, int) {
                     const auto* b = as<VormCommonPrivate__MMCUpdate>(p).pByteArrayInput;
                     ASSERT_NE(b, nullptr);
                     // "AQID" decodes to 1, 2, 3, and the line break in the middle of the four
                     // characters must not end or spoil the group. The length comes from __size,
                     // as the bytes carry no terminator.
                     EXPECT_EQ(std::vector<int>(b->__ptr, b->__ptr + b->__size), (std::vector<int>{1, 2, 3}));
                 }},
        ReadCase{"StatusUnderAnyPrefixOfDefaultResponse",
                 element("VormCommonPrivate:GetSubsystemAndSubsystemStatusValueResponse",
                         "<sResponse xsi:type=\"VormCommonPrivate:DefaultResponse\">" + child("iReturnValue", 3) +
                             "</sResponse>"),
                 false, SOAP_OK,
                 [](const void* p, int) {
                     // The writer gives DefaultResponse no prefix, yet the reader must also take
                     // it with one, because the type is matched by its local part.
                     EXPECT_EQ(
                         as<VormCommonPrivate__GetSubsystemAndSubsystemStatusValueResponse>(p).sResponse.iReturnValue,
                         3);
                 }},
        ReadCase{
            "EmbeddedByteArrayResponseTypedAsItself",
            element("VormCommonPrivate:unsigned64Response",
                    "<sResponse xsi:type=\"VormCommonPrivate:ByteArrayResponse\">" + statusPair(4, 5) + "</sResponse>"),
            false, SOAP_OK,
            [](const void* p, int) {
                const auto& r = as<VormCommonPrivate__unsigned64Response>(p);
                // The outer sResponse is the embedded byte array reply and the inner one its
                // status, hence the doubled name.
                EXPECT_EQ(r.sResponse.sResponse.iReturnValue, 4);
                EXPECT_EQ(r.sResponse.sResponse.syserrno, 5);
                // The array is part of the record and not a pointer to one, so its absence shows
                // in a null __ptr.
                EXPECT_EQ(r.sResponse.sArray.__ptr, nullptr);
            }},
        ReadCase{"EmbeddedByteArrayResponseTypedAsItsStatus",
                 element("VormCommonPrivate:unsigned64Response",
                         "<sResponse xsi:type=\"VormCommonPrivate:Response\">" + statusPair(4, 5) + "</sResponse>"),
                 false, SOAP_TYPE, nullptr},
        ReadCase{"InnerStatusTypedAsDefaultResponse",
                 element("VormCommonPrivate:unsignedlongResponse",
                         child("sResponse",
                               "<sResponse xsi:type=\"DefaultResponse\">" + child("iReturnValue", 1) + "</sResponse>")),
                 false, SOAP_TYPE, nullptr}),
    caseName);

}  // namespace
}  // namespace kavorm::test::vocabulary
