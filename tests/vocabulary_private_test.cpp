// The VormPrivate schema: every element through the element dispatch, the
// capital-L and lower-case-l replies, and its status record that no other
// schema's status record stands in for.
#include "support/vocabulary_support.h"

#include "service/vocabulary/dispatch.h"

namespace kavorm::test::vocabulary {
namespace {

// clang-format off
const ElementRow kPrivateElements[] = {
    {records::VormPrivate__TemperatureWarningEnableDisableChannel,
     child("ulModule", 1) + child("ulChannel", 2) + child("ulFlag", 1)},
    {records::VormPrivate__TemperatureWarningChannelRelease,
     child("ulModule", 3) + child("ulChannel", 4)},
    {records::VormPrivate__TemperatureWarningChannelInit,
     child("ulModule", 5) + child("ulChannel", 6) + child("dTemperatureValue", "-12.75")},
    {records::VormPrivate__TemperatureReadDirectValue,
     child("ulModule", 7) + child("ulChannel", 8)},
    {records::VormPrivate__unsignedLongResponse,
     child("iReturnValue", -9) + child("ulValue", 4294967295LL)},
    {records::VormPrivate__unsignedlongResponse,
     child("iReturnValue", 10) + child("ulValue", 11)},
    {records::VormPrivate__DoubleResponse,
     statusPair(12, 13) + child("dValue", "0.33333333333333331")},
    {records::VormPrivate__Response, child("iReturnValue", 14) + child("syserrno", 15)},
};
// clang-format on
const bool kPrivateElementsRegistered = registerRows(kPrivateElements);

// Parameterized on the row type that kPrivateElements holds, so each row of the table runs as a
// test of its own and a failure points to one element.
class PrivateElements : public ::testing::TestWithParam<ElementRow> {};

TEST_P(PrivateElements, RoundTripThroughTheDispatch) { expectRoundTrip(GetParam()); }

// The table feeds two checks: its rows become the parameters here, and registerRows puts the same
// rows where the vocabulary list test counts them. A new record therefore needs just one new row,
// and a duplicate row would break that test's count of exactly one.
INSTANTIATE_TEST_SUITE_P(VormPrivate, PrivateElements, ::testing::ValuesIn(kPrivateElements), rowName);

// Views the untyped record a check receives as Record. The cast from void pointer verifies
// nothing, so the type named by the caller has to be the one the case's element or xsi:type
// selects.
template <typename Record>
const Record& as(const void* record) {
    return *static_cast<const Record*>(record);
}

// Repeats name in the start and the end tag, so it cannot carry attributes; bodies that need an
// xsi:type write their tag by hand. Nothing is escaped, and children must already be markup, as
// child() returns it.
std::string element(const std::string& name, const std::string& children) {
    return "<" + name + ">" + children + "</" + name + ">";
}

// The status pair has iReturnValue 2 and no syserrno, and dValue is 1.5. Since only the xsi:type
// of sResponse varies, a different outcome between two cases comes from that type alone.
std::string doubleResponseWithStatusType(const std::string& type) {
    return element("VormPrivate:DoubleResponse", "<sResponse xsi:type=\"" + type + "\">" + child("iReturnValue", 2) +
                                                     "</sResponse>" + child("dValue", "1.5"));
}

class PrivateReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(PrivateReading, DecidesAsTheSchemaSays) { expectRead(GetParam()); }

// Each case gives its name, the body, whether reading is strict, the expected result code and a
// check of the record. Cases that expect an error pass nullptr, as there is no record to look at.
// The first two share one body and differ in the strict flag, which turns the missing double from
// 0.0 into SOAP_OCCURS.
INSTANTIATE_TEST_SUITE_P(
    VormPrivate, PrivateReading,
    ::testing::
        Values(ReadCase{"MissingDoubleReadsAsZero",
                        element("VormPrivate:TemperatureWarningChannelInit",
                                child("ulModule", 1) + child("ulChannel", 2)),
                        false, SOAP_OK,
                        [](const void* p, int) {
                            // The channel that was sent must arrive, which shows that the zero
                            // below belongs to the absent dTemperatureValue and not to a record
                            // that was never filled.
                            EXPECT_EQ(as<VormPrivate__TemperatureWarningChannelInit>(p).ulChannel, 2u);
                            EXPECT_EQ(as<VormPrivate__TemperatureWarningChannelInit>(p).dTemperatureValue, 0.0);
                        }},
               ReadCase{
                   "MissingDoubleIsAnOccurrenceViolationWhenStrict",
                   element("VormPrivate:TemperatureWarningChannelInit", child("ulModule", 1) + child("ulChannel", 2)),
                   true, SOAP_OCCURS, nullptr},
               ReadCase{"ResponseWithoutErrorNumber", element("VormPrivate:Response", child("iReturnValue", -1)), false,
                        SOAP_OK,
                        [](const void* p, int) {
                            EXPECT_EQ(as<VormPrivate__Response>(p).iReturnValue, -1);
                            // The absent syserrno reads as zero, while the negative iReturnValue
                            // keeps its sign.
                            EXPECT_EQ(as<VormPrivate__Response>(p).syserrno, 0);
                        }},
               ReadCase{"CapitalLIsItsOwnRecord", element("VormPrivate:unsignedLongResponse", child("ulValue", 1)),
                        false, SOAP_OK,
                        [](const void*, int type) { EXPECT_EQ(type, SOAP_TYPE_VormPrivate__unsignedLongResponse); }},
               ReadCase{"LowerCaseLIsItsOwnRecord", element("VormPrivate:unsignedlongResponse", child("ulValue", 1)),
                        false, SOAP_OK,
                        [](const void*, int type) { EXPECT_EQ(type, SOAP_TYPE_VormPrivate__unsignedlongResponse); }},
               ReadCase{"NoOtherLetterCaseIsKnown", element("VormPrivate:UnsignedLongResponse", child("ulValue", 1)),
                        false, SOAP_TAG_MISMATCH, nullptr},
               ReadCase{"FirstFlagWinsInAnyOrder",
                        element("VormPrivate:TemperatureWarningEnableDisableChannel",
                                child("ulFlag", 1) + child("ulModule", 2) + child("ulFlag", 0) + child("ulChannel", 3)),
                        false, SOAP_OK,
                        [](const void* p, int) {
                            const auto& r = as<VormPrivate__TemperatureWarningEnableDisableChannel>(p);
                            // ulFlag is sent as 1 and later as 0; the second one must not
                            // overwrite the first. It also comes ahead of ulModule, so the order
                            // of the fields does not matter.
                            EXPECT_EQ(r.ulFlag, 1u);
                            EXPECT_EQ(r.ulModule, 2u);
                            EXPECT_EQ(r.ulChannel, 3u);
                        }},
               ReadCase{
                   "FieldNameInAnotherCaseIsSkipped",
                   element("VormPrivate:TemperatureReadDirectValue", child("ulModule", 4) + child("ulchannel", 5)),
                   false, SOAP_OK,
                   [](const void* p, int) { EXPECT_EQ(as<VormPrivate__TemperatureReadDirectValue>(p).ulChannel, 0u); }},
               ReadCase{"StatusTypedDefaultResponseUnderAnyPrefix",
                        doubleResponseWithStatusType("VormPrivate:DefaultResponse"), false, SOAP_OK,
                        [](const void* p, int) {
                            EXPECT_EQ(as<VormPrivate__DoubleResponse>(p).sResponse.iReturnValue, 2);
                            // Checked as well because dValue follows the status pair: reading has
                            // to go on correctly after sResponse.
                            EXPECT_EQ(as<VormPrivate__DoubleResponse>(p).dValue, 1.5);
                        }},
               ReadCase{"StatusTypedAsThisSchemasResponse", doubleResponseWithStatusType("VormPrivate:Response"), false,
                        SOAP_TYPE, nullptr},
               ReadCase{"ResponseByItsTypeIsThisSchemasRecord",
                        "<id xsi:type=\"VormPrivate:Response\">" + child("syserrno", 3) + "</id>", false, SOAP_OK,
                        [](const void* p, int type) {
                            // The tag "id" names no record, so the type can only come from the
                            // xsi:type attribute.
                            EXPECT_EQ(type, SOAP_TYPE_VormPrivate__Response);
                            EXPECT_EQ(as<VormPrivate__Response>(p).syserrno, 3);
                        }}),
    caseName);

// The record reader and the reference reader of "VormPrivate:Response", asked
// for that type, reject an element typed as another schema's status record.
struct StatusTypeCase {
    // Goes into the xsi:type attribute as it stands, including its prefix if it has one.
    const char* xsiType;
    // Expected from both readers alike.
    int rc;
};

class PrivateStatusType : public ::testing::TestWithParam<StatusTypeCase> {};

TEST_P(PrivateStatusType, OnlyItsOwnTypeMatches) {
    const StatusTypeCase c = GetParam();
    // The body is the same for every case apart from the type, and iReturnValue is a valid field
    // of the requested record, so a rejection is due to the type.
    const std::string body = "<r xsi:type=\"" + std::string(c.xsiType) + "\">" + child("iReturnValue", 1) + "</r>";
    // Each reader gets a message run of its own, so an error or a consumed element in the first
    // cannot affect the second.
    EXPECT_EQ(readMessage(body,
                          [](soap* s) {
                              return soap_in_VormPrivate__Response(s, "r", nullptr, "VormPrivate:Response") != nullptr;
                          }),
              c.rc);
    EXPECT_EQ(readMessage(body,
                          [](soap* s) {
                              // The tag is passed as null here, unlike the "r" above, which leaves
                              // the type as the one thing to match.
                              return soap_in_PointerToVormPrivate__Response(s, nullptr, nullptr,
                                                                            "VormPrivate:Response") != nullptr;
                          }),
              c.rc);
}

// Just the first row may succeed. "Response" under two other prefixes shows that the prefix counts
// and not the local name alone. "DefaultResponse" is refused too, although a type of that local
// name is accepted for the status pair inside a DoubleResponse above.
INSTANTIATE_TEST_SUITE_P(VormPrivate, PrivateStatusType,
                         ::testing::Values(StatusTypeCase{"VormPrivate:Response", SOAP_OK},
                                           StatusTypeCase{"DefaultResponse", SOAP_TYPE},
                                           StatusTypeCase{"VormCommon:Response", SOAP_TYPE},
                                           StatusTypeCase{"VormCommonPrivate:Response", SOAP_TYPE}));

}  // namespace
}  // namespace kavorm::test::vocabulary
