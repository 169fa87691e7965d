// Serializers of the XML Schema base types of the service definition.
#include "service/encoding/base_types.h"

#include "service/encoding/xml_reading.h"
#include "service/limits.h"
#include "service/plugins/reply_memory.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace kavorm::basetypes {

// xsi:type local names admitted by the floating-point readers.
extern const char* const kFloatNames[];

namespace {

// Each list starts with the type's own name, followed by narrower types whose values all fit: a
// "byte" is admitted where a short is expected, but an "int" is not. The null entry ends a list,
// as readers receive only a pointer.
const char* const kByteNames[] = {"byte", nullptr};
const char* const kShortNames[] = {"short", "byte", nullptr};
const char* const kIntNames[] = {"int", "short", "byte", nullptr};
const char* const kUnsignedByteNames[] = {"unsignedByte", nullptr};
const char* const kUnsignedShortNames[] = {"unsignedShort", "unsignedByte", nullptr};
const char* const kUnsignedIntNames[] = {"unsignedInt", "unsignedShort", "unsignedByte", nullptr};
}  // namespace

// Shared by the float and double readers, so a float element may be declared "double" or as one of
// the integer types. The extern declaration above gives this const array external linkage.
const char* const kFloatNames[] = {"float",
                                   "double",
                                   "decimal",
                                   "integer",
                                   "positiveInteger",
                                   "negativeInteger",
                                   "nonPositiveInteger",
                                   "nonNegativeInteger",
                                   "long",
                                   "int",
                                   "short",
                                   "byte",
                                   "unsignedLong",
                                   "unsignedInt",
                                   "unsignedShort",
                                   "unsignedByte",
                                   nullptr};

namespace {

// Folds ASCII letters only, so the result does not depend on the locale. Lengths are compared
// first, which keeps a mere prefix from matching.
bool equalsIgnoreCase(const xml::ValueText& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Special texts of the floating-point types; returns true when `text` is one.
template <typename F>
bool parseSpecial(const xml::ValueText& text, F& value) {
    if (equalsIgnoreCase(text, "INF") || equalsIgnoreCase(text, "+INF")) {
        value = std::numeric_limits<F>::max();
        return true;
    }
    if (equalsIgnoreCase(text, "-INF")) {
        value = -std::numeric_limits<F>::max();
        return true;
    }
    if (equalsIgnoreCase(text, "NaN")) {
        // All bits set.
        unsigned char bits[sizeof(F)];
        std::memset(bits, 0xFF, sizeof bits);
        // Copied as bytes because no arithmetic or literal is sure to give this exact NaN pattern.
        std::memcpy(&value, bits, sizeof bits);
        return true;
    }
    return false;
}

// Counterpart of parseSpecial: the largest finite value is written as "INF", just as "INF" is read
// as that value, so the pair survives a round trip. A true infinity gives the same text.
std::string formatReal(double value, double largest, const char* format) {
    // NaN has to be tested first: it compares false with both limits and would otherwise reach
    // snprintf.
    if (std::isnan(value))
        return "NaN";
    if (value >= largest)
        return "INF";
    if (value <= -largest)
        return "-INF";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    // snprintf takes the decimal separator from the current locale, so 1.5 may come out as "1,5".
    // The formats ask for no digit grouping, hence a comma can only be that separator.
    for (char* p = buffer; *p; ++p) {
        if (*p == ',')
            *p = '.';
    }
    return buffer;
}

}  // namespace

const IntegerRule kByte{"xsd:byte", kByteNames, -128, 127, false, false};
const IntegerRule kChar{"xsd:char", kByteNames, -128, 127, false, false};
const IntegerRule kShort{"xsd:short", kShortNames, -32768, 32767, false, false};
const IntegerRule kInt{"xsd:int", kIntNames, INT32_MIN, INT32_MAX, true, false};
// Same limits as kInt, because the value is stored in an int: "2147483648" is refused although an
// XML Schema long could hold it.
const IntegerRule kLong{"xsd:long", kIntNames, INT32_MIN, INT32_MAX, true, false};
const IntegerRule kUnsignedByte{"xsd:unsignedByte", kUnsignedByteNames, 0, 255, false, false};
const IntegerRule kUnsignedShort{"xsd:unsignedShort", kUnsignedShortNames, 0, 65535, false, false};
// With wrapsNegative set, parseInteger returns before its min and max test and checks the
// magnitude against UINT32_MAX instead.
const IntegerRule kUnsignedInt{"xsd:unsignedInt", kUnsignedIntNames, 0, UINT32_MAX, true, true};
const IntegerRule kUnsignedLong{"xsd:unsignedLong", kUnsignedIntNames, 0, UINT32_MAX, true, true};

// Reads an optional sign, gathers the digits as an unsigned magnitude, then applies the sign by
// the rule. `value` is written only on success. White space is not skipped here, so a blank inside
// the text is an error like any other non-digit.
int parseInteger(const struct soap* soap, const IntegerRule& rule, const xml::ValueText& text, std::int64_t& value) {
    if (text.empty()) {
        if (rule.emptyIsZero && !(soap->mode & SOAP_XML_STRICT)) {
            value = 0;
            return SOAP_OK;
        }
        return SOAP_TYPE;
    }
    size_t i = 0;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        i = 1;
    }
    // A sign alone is an error, even under a rule that reads empty text as 0.
    if (i == text.size())
        return SOAP_TYPE;
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9')
            return SOAP_TYPE;
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
        // Checked after each digit rather than at the end, so a long run of digits stops at the
        // first one past the limit instead of going on multiplying.
        if (magnitude > limits::kMaxIntegerMagnitude)
            return SOAP_TYPE;
    }
    if (rule.wrapsNegative) {
        if (magnitude > UINT32_MAX)
            return SOAP_TYPE;
        // Negation modulo 2^32: "-1" has bits 1 and gives 4294967295, "-4294967295" gives 1. The
        // result is stored as a non-negative 64-bit number.
        std::uint32_t bits = static_cast<std::uint32_t>(magnitude);
        value = negative ? static_cast<std::uint32_t>(0u - bits) : bits;
        return SOAP_OK;
    }
    // The sign is applied in 64 bits, so for kInt "-2147483648" is formed without overflow and
    // passes, while "2147483648" fails the range test.
    std::int64_t v = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
    if (v < rule.min || v > rule.max)
        return SOAP_TYPE;
    value = v;
    return SOAP_OK;
}

namespace {

template <typename F, typename Convert>
int parseReal(const xml::ValueText& text, F& value, Convert convert) {
    if (text.empty())
        return SOAP_TYPE;
    // Has to come before the conversion: strtod and strtof accept "INF" and "NaN" themselves and
    // would return an infinity, not the largest finite value.
    if (parseSpecial(text, value))
        return SOAP_OK;
    char* end = nullptr;
    F v = convert(text.c_str(), &end);
    if (end == text.c_str())
        return SOAP_TYPE;  // no number at the start; characters after one are ignored
    value = v;
    return SOAP_OK;
}

}  // namespace

// The two parsers differ only in the conversion function. strtof rounds the text straight to
// float, which avoids rounding twice by way of double.
int parseDouble(const xml::ValueText& text, double& value) { return parseReal(text, value, std::strtod); }

int parseFloat(const xml::ValueText& text, float& value) { return parseReal(text, value, std::strtof); }

// 32 bytes are enough: a 64-bit long needs at most 20 characters and the terminator.
std::string formatSigned(long value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%ld", value);
    return buffer;
}

std::string formatUnsigned(unsigned long value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lu", value);
    return buffer;
}

// Nine significant digits identify a float and seventeen a double, so reading the text back
// restores the value: 0.1f is written as "0.100000001". The widening to double for formatReal is
// exact.
std::string formatFloat(float value) { return formatReal(value, FLT_MAX, "%.9G"); }

std::string formatDouble(double value) { return formatReal(value, DBL_MAX, "%.17G"); }

int writeSimple(struct soap* soap, const char* tag, int id, const char* type, const std::string& text) {
    if (soap_element_begin_out(soap, tag, id, type) || soap_string_out(soap, text.c_str(), 0))
        return soap->error;
    return soap_element_end_out(soap, tag);
}

}  // namespace kavorm::basetypes

namespace {

using namespace kavorm;

// Reads one base-type element: its start (name, xsi:type test, multi-reference
// registration or resolution), then the text converted by `convert`; an
// empty-element tag converts the empty text.
template <typename T, typename Convert>
T* readBase(struct soap* soap, const char* tag, T* p, const char* typeName, const char* const* localNames, int typeId,
            Convert convert) {
    return memory::guarded(soap, static_cast<T*>(nullptr), [&]() -> T* {
        // The last callback does nothing, so no default is stored through it; the value comes from
        // `convert` below.
        xml::Start start = xml::startValue(
            soap, tag, p, {typeId, true, nullptr},
            [&](struct soap* s) { return xml::typeAdmitted(s, typeName, localNames); }, [](struct soap*, T*) {});
        if (start == xml::Start::Error)
            return nullptr;
        // A reference has no text of its own to convert, so the text and end tag steps are
        // skipped.
        if (start == xml::Start::Reference)
            return p;
        xml::ValueText text;
        if (xml::readText(soap, text))
            return nullptr;
        // The result is held back until the end tag has been read, so a fault in that tag is
        // reported in preference to a bad value.
        int rc = convert(text, *p);
        // soap->body is zero after an empty-element tag, which has no end tag to read.
        if (soap->body && xml::endElement(soap, tag))
            return nullptr;
        if (rc) {
            soap->error = rc;
            return nullptr;
        }
        return p;
    });
}

// Parses into 64 bits and narrows only on success, so a refused text leaves `out` untouched. The
// rule passed must fit T, since its range check is what makes the cast lossless.
template <typename T>
T* readInteger(struct soap* soap, const char* tag, T* p, const basetypes::IntegerRule& rule, int typeId) {
    return readBase(soap, tag, p, rule.typeName, rule.localNames, typeId, [&](const xml::ValueText& text, T& out) {
        std::int64_t v = 0;
        int rc = basetypes::parseInteger(soap, rule, text, v);
        if (!rc)
            out = static_cast<T>(v);
        return rc;
    });
}

// The integer types written here have at most 32 bits, so the cast to long keeps the value even
// where long is 32 bits wide.
template <typename T>
int writeSigned(struct soap* soap, const char* tag, int id, const T* p, const char* type, int typeId) {
    return memory::guarded(soap, SOAP_EOM, [&] {
        return basetypes::writeSimple(soap, tag, soap_embedded_id(soap, id, p, typeId), type,
                                      basetypes::formatSigned(static_cast<long>(*p)));
    });
}

template <typename T>
int writeUnsigned(struct soap* soap, const char* tag, int id, const T* p, const char* type, int typeId) {
    return memory::guarded(soap, SOAP_EOM, [&] {
        return basetypes::writeSimple(soap, tag, soap_embedded_id(soap, id, p, typeId), type,
                                      basetypes::formatUnsigned(static_cast<unsigned long>(*p)));
    });
}

}  // namespace

// Generates the default, output and input functions of one integer type. NAME is pasted into the
// function names and the SOAP_TYPE_ constant. RULE is given bare, as the macro adds basetypes::
// itself. The generated reader ignores its type argument and goes by RULE alone.
#define KAVORM_INTEGER_SERIALIZERS(NAME, CTYPE, RULE, WRITE)                                               \
  SOAP_FMAC1 void SOAP_FMAC2 soap_default_##NAME(struct soap*, CTYPE* a) { *a = 0; }                       \
  SOAP_FMAC1 int SOAP_FMAC2 soap_out_##NAME(struct soap* soap, const char* tag, int id, const CTYPE* a,    \
                                            const char* type) {                                            \
    return WRITE(soap, tag, id, a, type, SOAP_TYPE_##NAME);                                                \
  }                                                                                                        \
  SOAP_FMAC1 CTYPE* SOAP_FMAC2 soap_in_##NAME(struct soap* soap, const char* tag, CTYPE* a, const char*) { \
    return readInteger(soap, tag, a, basetypes::RULE, SOAP_TYPE_##NAME);                                   \
  }

// The signed byte is also registered under the type name "xsd:char": read
// with that type text, an xsi:type of "xsd:char" is its own.
SOAP_FMAC1 void SOAP_FMAC2 soap_default_xsd__byte(struct soap*, char* a) { *a = 0; }
SOAP_FMAC1 int SOAP_FMAC2 soap_out_xsd__byte(struct soap* soap, const char* tag, int id, const char* a,
                                             const char* type) {
    return writeSigned(soap, tag, id, a, type, SOAP_TYPE_xsd__byte);
}
SOAP_FMAC1 char* SOAP_FMAC2 soap_in_xsd__byte(struct soap* soap, const char* tag, char* a, const char* type) {
    // A null type selects kByte. Both rules have the same range and local names and differ only in
    // the type name handed to the xsi:type test.
    const bool asChar = type && std::strcmp(type, basetypes::kChar.typeName) == 0;
    return readInteger(soap, tag, a, asChar ? basetypes::kChar : basetypes::kByte, SOAP_TYPE_xsd__byte);
}
// CTYPE has to hold the whole range of RULE: both long types use 32-bit C types together with
// 32-bit rules. The signed types take writeSigned, the others writeUnsigned.
KAVORM_INTEGER_SERIALIZERS(xsd__short, short, kShort, writeSigned)
KAVORM_INTEGER_SERIALIZERS(xsd__int, int, kInt, writeSigned)
KAVORM_INTEGER_SERIALIZERS(xsd__long, int, kLong, writeSigned)
KAVORM_INTEGER_SERIALIZERS(xsd__unsignedByte, unsigned char, kUnsignedByte, writeUnsigned)
KAVORM_INTEGER_SERIALIZERS(xsd__unsignedShort, unsigned short, kUnsignedShort, writeUnsigned)
KAVORM_INTEGER_SERIALIZERS(xsd__unsignedInt, unsigned int, kUnsignedInt, writeUnsigned)
KAVORM_INTEGER_SERIALIZERS(xsd__unsignedLong, unsigned int, kUnsignedLong, writeUnsigned)

SOAP_FMAC1 void SOAP_FMAC2 soap_default_xsd__float(struct soap*, float* a) { *a = 0.0f; }

SOAP_FMAC1 int SOAP_FMAC2 soap_out_xsd__float(struct soap* soap, const char* tag, int id, const float* a,
                                              const char* type) {
    return memory::guarded(soap, SOAP_EOM, [&] {
        return basetypes::writeSimple(soap, tag, soap_embedded_id(soap, id, a, SOAP_TYPE_xsd__float), type,
                                      basetypes::formatFloat(*a));
    });
}

// Empty text is an error here, unlike for the int family, because parseReal has no rule that turns
// it into zero.
SOAP_FMAC1 float* SOAP_FMAC2 soap_in_xsd__float(struct soap* soap, const char* tag, float* a, const char*) {
    return readBase(soap, tag, a, "xsd:float", basetypes::kFloatNames, SOAP_TYPE_xsd__float,
                    [](const xml::ValueText& text, float& out) { return basetypes::parseFloat(text, out); });
}

SOAP_FMAC1 void SOAP_FMAC2 soap_default_xsd__double(struct soap*, double* a) { *a = 0.0; }

SOAP_FMAC1 int SOAP_FMAC2 soap_out_xsd__double(struct soap* soap, const char* tag, int id, const double* a,
                                               const char* type) {
    return memory::guarded(soap, SOAP_EOM, [&] {
        return basetypes::writeSimple(soap, tag, soap_embedded_id(soap, id, a, SOAP_TYPE_xsd__double), type,
                                      basetypes::formatDouble(*a));
    });
}

// Accepts the same xsi:type names as the float reader; only the type name, the type id and the
// parser differ.
SOAP_FMAC1 double* SOAP_FMAC2 soap_in_xsd__double(struct soap* soap, const char* tag, double* a, const char*) {
    return readBase(soap, tag, a, "xsd:double", basetypes::kFloatNames, SOAP_TYPE_xsd__double,
                    [](const xml::ValueText& text, double& out) { return basetypes::parseDouble(text, out); });
}
