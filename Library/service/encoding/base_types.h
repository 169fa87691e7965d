// Text conversions of the XML Schema base types, shared by the element
// serializers and the array item readers.
#pragma once

#include "service/encoding/xml_reading.h"
#include "soapH.h"

#include <cstdint>
#include <string>

namespace kavorm::basetypes {

// Range and text rules of one integer type.
struct IntegerRule {
    const char* typeName;           // "xsd:int"
    const char* const* localNames;  // other xsi:type local names admitted
    std::int64_t min;
    std::int64_t max;
    bool emptyIsZero;    // "xsd:int" family: empty text reads 0 (outside strict mode)
    bool wrapsNegative;  // unsigned 32-bit readers take "-1" modulo 2^32
};

extern const IntegerRule kByte, kChar, kShort, kInt, kLong, kUnsignedByte, kUnsignedShort, kUnsignedInt, kUnsignedLong;

// Converts trimmed text by the rule; 0 or SOAP_TYPE.
int parseInteger(const struct soap* soap, const IntegerRule& rule, const xml::ValueText& text, std::int64_t& value);

// Floating point: "INF", "+INF", "-INF" (any case) give the largest finite
// value or its negation, "NaN" a NaN with all bits set, other text a decimal
// number of which leftover characters are ignored. 0 or SOAP_TYPE.
int parseFloat(const xml::ValueText& text, float& value);
int parseDouble(const xml::ValueText& text, double& value);

// Writing: "%ld"/"%lu" for integers; "NaN", "INF", "-INF" or "%.9G" / "%.17lG"
// for floating point, with a decimal comma replaced by a point.
std::string formatSigned(long value);
std::string formatUnsigned(unsigned long value);
std::string formatFloat(float value);
std::string formatDouble(double value);

// Writes one simple element holding `text`.
int writeSimple(struct soap* soap, const char* tag, int id, const char* type, const std::string& text);

}  // namespace kavorm::basetypes
