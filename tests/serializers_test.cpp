// Our serializers of the base types, arrays and base64, in memory: the text
// they write and the decisions they make reading.
#include "support/memory_context.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace kavorm::test {
namespace {

// ---- Writing ----

TEST(WriteNumbers, UseTheirTextForms) {
    // The empty first argument leaves out the marking step that the array tests below pass there:
    // a plain number has nothing to mark.
    auto out = [](auto write) { return writeToMemory({}, write); };
    int minusSeven = -7;
    unsigned int largest = 4294967295u;
    // The largest finite float is expected as INF, not as digits: the writer takes the limits of
    // the type for infinity. The same holds for -DBL_MAX below, which gives -INF.
    float floatMax = FLT_MAX, floatNan = std::numeric_limits<float>::quiet_NaN(), floatHalf = 0.5f;
    // A third needs 17 significant digits, 0.33333333333333331, for the text to read back as the
    // same double.
    double doubleInf = std::numeric_limits<double>::infinity(), doubleMin = -DBL_MAX, third = 1.0 / 3.0;
    EXPECT_EQ(out([&](soap* s) { return soap_out_xsd__int(s, "v", -1, &minusSeven, ""); }), "<v>-7</v>");
    EXPECT_EQ(out([&](soap* s) { return soap_out_xsd__unsignedLong(s, "v", -1, &largest, ""); }), "<v>4294967295</v>");
    EXPECT_EQ(out([&](soap* s) { return soap_out_xsd__float(s, "v", -1, &floatMax, ""); }), "<v>INF</v>");
    EXPECT_EQ(out([&](soap* s) { return soap_out_xsd__float(s, "v", -1, &floatNan, ""); }), "<v>NaN</v>");
    EXPECT_EQ(out([&](soap* s) { return soap_out_xsd__float(s, "v", -1, &floatHalf, ""); }), "<v>0.5</v>");
    EXPECT_EQ(out([&](soap* s) { return soap_out_xsd__double(s, "v", -1, &doubleInf, ""); }), "<v>INF</v>");
    EXPECT_EQ(out([&](soap* s) { return soap_out_xsd__double(s, "v", -1, &doubleMin, ""); }), "<v>-INF</v>");
    EXPECT_EQ(out([&](soap* s) { return soap_out_xsd__double(s, "v", -1, &third, ""); }), "<v>0.33333333333333331</v>");
}

// The null pointer has a flag of its own because an empty vector may or may not give a null data
// pointer, and the two are written differently.
struct ArrayWriteCase {
    const char* name;
    std::vector<unsigned char> bytes;
    bool nullPointer;
    int offset;
    std::string expected;
};

void PrintTo(const ArrayWriteCase& c, std::ostream* os) { *os << c.name; }

class WriteByteArray : public ::testing::TestWithParam<ArrayWriteCase> {};

TEST_P(WriteByteArray, CarriesTheArrayAttributesAndOneItemPerByte) {
    // A copy, since the array structure holds a pointer to non-const bytes and the parameter
    // itself is const.
    ArrayWriteCase c = GetParam();
    unsignedByteArray a{c.nullPointer ? nullptr : c.bytes.data(), static_cast<int>(c.bytes.size()), c.offset};
    // The array is marked first and written second, both on the same context, as the runtime
    // expects of values that may be referenced.
    EXPECT_EQ(writeToMemory([&](soap* s) { soap_serialize_unsignedByteArray(s, &a); },
                            [&](soap* s) { return soap_out_unsignedByteArray(s, "sArray", -1, &a, ""); }),
              c.expected);
}

// The announced size is offset plus item count: with offset 2 and three bytes the type says 5, yet
// only the three items are written, with no filler for the skipped places. A null pointer drops
// the attributes altogether.
INSTANTIATE_TEST_SUITE_P(
    Arrays, WriteByteArray,
    ::testing::Values(
        ArrayWriteCase{"TwoBytes",
                       {97, 0},
                       false,
                       0,
                       "<sArray xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:offset=\"[0]\" "
                       "SOAP-ENC:arrayType=\"xsd:unsignedByte[2]\"><item>97</item><item>0</item></sArray>"},
        ArrayWriteCase{"NullPointer", {}, true, 0, "<sArray></sArray>"},
        ArrayWriteCase{
            "Offset",
            {1, 2, 3},
            false,
            2,
            "<sArray xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:offset=\"[2]\" "
            "SOAP-ENC:arrayType=\"xsd:unsignedByte[5]\"><item>1</item><item>2</item><item>3</item></sArray>"}),
    [](const auto& p) { return std::string(p.param.name); });

// The pointer, not the size, decides whether the array is announced: the same size of zero with a
// null pointer gives a bare element in the case above.
TEST(WriteByteArray, WithSizeZeroAndAPointerAnnouncesNoItems) {
    unsigned char storage = 0;
    unsignedByteArray a{&storage, 0, 0};
    EXPECT_EQ(writeToMemory([&](soap* s) { soap_serialize_unsignedByteArray(s, &a); },
                            [&](soap* s) { return soap_out_unsignedByteArray(s, "sArray", -1, &a, ""); }),
              "<sArray xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:offset=\"[0]\" SOAP-ENC:arrayType=\"xsd:unsignedByte[0]\">"
              "</sArray>");
}

TEST(WriteBase64, PadsTheLastGroupAndBreaksNoLines) {
    auto write = [](const std::string& bytes) {
        std::vector<unsigned char> data(bytes.begin(), bytes.end());
        // Empty input is passed as a null pointer with size 0, and must still give an element with
        // no text.
        kv_base64Binary b{data.empty() ? nullptr : data.data(), static_cast<int>(data.size())};
        return writeToMemory({}, [&](soap* s) { return soap_out_xsd__base64Binary(s, "b", -1, &b, ""); });
    };
    // Eleven bytes are three full groups and two bytes over, which take three characters and one
    // pad: 16 characters.
    EXPECT_EQ(write("hello world"), "<b>aGVsbG8gd29ybGQ=</b>");
    // The bits 111110 110000 0001(00) are 62, 48 and 4, that is "+", "w" and "E"; with the next
    // line this covers the last two characters of the alphabet.
    EXPECT_EQ(write("\xFB\x01"), "<b>+wE=</b>");
    EXPECT_EQ(write("\xFF\xFF\xFF"), "<b>////</b>");
    EXPECT_EQ(write(""), "<b></b>");
    std::string longText = write(std::string(60, 'x'));
    // Sixty bytes are 20 groups, so 80 characters, between a start tag of 3 and an end tag of 4.
    // That is past the 76 characters at which MIME would break the line.
    EXPECT_EQ(longText.size(), 3 + 80 + 4u);
    EXPECT_EQ(longText.find('\n'), std::string::npos);
}

// ---- Reading ----

template <typename T>
struct Read {
    int rc;
    T value;
};

// The reader reports failure by returning null; the lambda turns that into false and the code
// comes back in rc. The value starts as zero, so look at rc before trusting a zero in it.
template <typename T, typename Reader>
Read<T> readValue(const std::string& element, Reader reader, soap_mode mode = 0) {
    Read<T> r{0, T{}};
    r.rc = readFromMemory(
        element, [&](soap* s) { return reader(s, "v", &r.value, nullptr) != nullptr; }, mode);
    return r;
}

// The attributes are joined on directly, so they must begin with a space. The declarations come in
// the same tag, which lets an xsi:type use their prefixes.
std::string v(const std::string& text, const std::string& attributes = "") {
    return "<v" + declarations() + attributes + ">" + text + "</v>";
}

// Range checks sit one step past the limit: 2147483648, 4294967296, 65536 and 128 are refused.
// Empty text passes for int unless the mode is strict, but never for unsignedByte. A minus sign
// before an unsignedLong is not an error: -1 wraps to 4294967295. A sign with no digits is
// refused.
TEST(ReadIntegers, FollowTheTextRulesOfEachType) {
    EXPECT_EQ((readValue<int>(v(""), soap_in_xsd__int).rc), SOAP_OK);
    EXPECT_EQ((readValue<int>(v(""), soap_in_xsd__int, SOAP_XML_STRICT).rc), SOAP_TYPE);
    EXPECT_EQ((readValue<int>(v(" -42 "), soap_in_xsd__int).value), -42);
    EXPECT_EQ((readValue<int>(v("2147483648"), soap_in_xsd__int).rc), SOAP_TYPE);
    EXPECT_EQ((readValue<int>(v("+12"), soap_in_xsd__long).value), 12);
    EXPECT_EQ((readValue<unsigned int>(v("-1"), soap_in_xsd__unsignedLong).value), 4294967295u);
    EXPECT_EQ((readValue<unsigned int>(v("4294967296"), soap_in_xsd__unsignedInt).rc), SOAP_TYPE);
    EXPECT_EQ((readValue<unsigned char>(v(""), soap_in_xsd__unsignedByte).rc), SOAP_TYPE);
    EXPECT_EQ((readValue<unsigned short>(v("65536"), soap_in_xsd__unsignedShort).rc), SOAP_TYPE);
    EXPECT_EQ((readValue<short>(v("-32768"), soap_in_xsd__short).value), -32768);
    EXPECT_EQ((readValue<char>(v("128"), soap_in_xsd__byte).rc), SOAP_TYPE);
    EXPECT_EQ((readValue<char>(v("-"), soap_in_xsd__byte).rc), SOAP_TYPE);
}

// The declared type name decides, not the number: the text is 1 throughout and would fit every
// target, yet a wider or differently signed type is refused. An int whose prefix is bound to an
// unrelated namespace is still admitted.
TEST(ReadIntegers, AdmitTheNarrowerXsiTypes) {
    EXPECT_EQ((readValue<int>(v("1", " xsi:type=\"xsd:byte\""), soap_in_xsd__int).rc), SOAP_OK);
    EXPECT_EQ((readValue<int>(v("1", " xsi:type=\"other:int\" xmlns:other=\"urn:o\""), soap_in_xsd__int).rc), SOAP_OK);
    EXPECT_EQ((readValue<int>(v("1", " xsi:type=\"xsd:unsignedInt\""), soap_in_xsd__int).rc), SOAP_TYPE);
    EXPECT_EQ((readValue<unsigned int>(v("1", " xsi:type=\"xsd:unsignedByte\""), soap_in_xsd__unsignedLong).rc),
              SOAP_OK);
    EXPECT_EQ((readValue<unsigned short>(v("1", " xsi:type=\"xsd:unsignedInt\""), soap_in_xsd__unsignedShort).rc),
              SOAP_TYPE);
}

// Infinity is read as the largest finite value, the counterpart of the writer giving INF for it.
// Text after a leading number is dropped, so 12abc is 12, while text with no number at its start,
// or none at all, is a type error.
TEST(ReadReals, TakeInfinityNanAndLeadingNumbers) {
    EXPECT_EQ((readValue<double>(v("inf"), soap_in_xsd__double).value), DBL_MAX);
    EXPECT_EQ((readValue<double>(v("-INF"), soap_in_xsd__double).value), -DBL_MAX);
    EXPECT_EQ((readValue<float>(v("+INF"), soap_in_xsd__float).value), FLT_MAX);
    // NaN is unequal even to itself, so it needs isnan in place of a comparison.
    EXPECT_TRUE(std::isnan(readValue<double>(v("NaN"), soap_in_xsd__double).value));
    EXPECT_EQ((readValue<double>(v("12abc"), soap_in_xsd__double).value), 12.0);
    EXPECT_EQ((readValue<double>(v("1.5e3"), soap_in_xsd__double).value), 1500.0);
    EXPECT_EQ((readValue<double>(v("abc"), soap_in_xsd__double).rc), SOAP_TYPE);
    EXPECT_EQ((readValue<double>(v(""), soap_in_xsd__double).rc), SOAP_TYPE);
    EXPECT_EQ((readValue<double>(v("3", " xsi:type=\"xsd:integer\""), soap_in_xsd__double).rc), SOAP_OK);
    EXPECT_EQ((readValue<double>(v("3", " xsi:type=\"xsd:string\""), soap_in_xsd__double).rc), SOAP_TYPE);
}

TEST(ReadText, KeepsTheFirst1023Characters) {
    std::string digits = "5" + std::string(1500, '0');
    // 1023 characters of a 1501-digit number are out of range all the same;
    // blanks after 1023 zeros do not count.
    EXPECT_EQ((readValue<int>(v(digits), soap_in_xsd__int).rc), SOAP_TYPE);
    // The 7 is character 1024 and is cut off, which leaves only zeros: the value is 0, not 7.
    EXPECT_EQ((readValue<int>(v(std::string(1023, '0') + "7"), soap_in_xsd__int).value), 0);
}

struct Base64Case {
    const char* name;
    std::string text;
    int rc;
    std::vector<unsigned char> bytes;
};

void PrintTo(const Base64Case& c, std::ostream* os) { *os << c.name; }

class ReadBase64 : public ::testing::TestWithParam<Base64Case> {};

TEST_P(ReadBase64, DecodesTheStandardAlphabet) {
    const Base64Case& c = GetParam();
    // Stays empty when the reader fails, which is why the refused case expects no bytes.
    std::vector<unsigned char> bytes;
    int rc = readFromMemory(v(c.text), [&](soap* s) {
        kv_base64Binary b{nullptr, 0};
        if (!soap_in_xsd__base64Binary(s, "v", &b, nullptr))
            return false;
        bytes.assign(b.__ptr, b.__ptr + b.__size);  // the bytes live in the context's memory
        return true;
    });
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(bytes, c.bytes);
}

// "aGk" holds 18 bits: two bytes, with the last two bits dropped, so the pad may be missing. Line
// breaks may fall inside a group of four. Decoding stops at the first pad: "aA==" gives one byte,
// and "QUJD", valid by itself, is ignored.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadBase64,
    ::testing::Values(Base64Case{"Padded", "aGk=", SOAP_OK, {'h', 'i'}},
                      Base64Case{"Unpadded", "aGk", SOAP_OK, {'h', 'i'}},
                      Base64Case{"LineBreaks", "aG\r\nVs\nbG8=", SOAP_OK, {'h', 'e', 'l', 'l', 'o'}},
                      Base64Case{"Asterisk", "aG*s", SOAP_TYPE, {}},
                      Base64Case{"EndsAtFirstPad", "aA==QUJD", SOAP_OK, {'h'}}, Base64Case{"Empty", "", SOAP_OK, {}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(ReadBase64Type, AdmitsItsOwnNamesOnly) {
    // Only the return code of each read is checked; the pointer left in here belongs to a context
    // that is finished, so do not follow it after a read.
    kv_base64Binary b{nullptr, 0};
    auto read = [&](const std::string& attributes) {
        return readFromMemory(v("aGk=", attributes),
                              [&](soap* s) { return soap_in_xsd__base64Binary(s, "v", &b, nullptr) != nullptr; });
    };
    EXPECT_EQ(read(" xsi:type=\"xsd:base64Binary\""), SOAP_OK);
    EXPECT_EQ(read(" xsi:type=\"SOAP-ENC:base64\""), SOAP_OK);
    // The text is the same valid base64 as before, so the refusal comes from the type name alone.
    EXPECT_EQ(read(" xsi:type=\"xsd:hexBinary\""), SOAP_TYPE);
}

}  // namespace
}  // namespace kavorm::test
