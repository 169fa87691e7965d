// The VormCommon schema and DefaultResponse: every element through the
// element dispatch, the written forms the schema fixes, and the reader's
// decisions on children, types and strict validation.
#include "support/vocabulary_support.h"

namespace kavorm::test::vocabulary {
namespace {

// Must stay above kCommonElements, which copies it: objects in one source file are initialized
// from top to bottom, and the table would otherwise read a string not yet constructed. The text
// holds four bytes and no terminating zero.
const std::string kHost = child("bHostname", "aG9zdA==");  // "host"

// clang-format off
const ElementRow kCommonElements[] = {
    {records::DefaultResponse, child("iReturnValue", -3) + child("syserrno", 17)},
    {records::VormCommon__Response, child("iReturnValue", 1) + child("syserrno", -2)},
    {records::VormCommon__ByteArrayResponse,
     statusPair(1, 2) + encodedBytes("sArray", {7, 255, 0})},
    {records::VormCommon__FileResponse,
     statusPair(3, 4) + encodedBytes("sArray", {9}) + child("ulEOF", 1)},
    {records::VormCommon__unsignedLongResponse,
     statusPair(5, 6) + child("ulValue", 4294967295LL)},
    {records::VormCommon__GetTime, ""},
    {records::VormCommon__GetTimeResponse,
     statusPair(7, 8) + child("ulLowTime", 12) + child("ulHighTime", 13)},
    {records::VormCommon__SetTime, child("ulLowTime", 14) + child("ulHighTime", 15)},
    {records::VormCommon__HardwareClockToSys, ""},
    {records::VormCommon__SysToHardwareClock, ""},
    {records::VormCommon__GetUpTime, ""},
    {records::VormCommon__GetUpTimeResponse,
     statusPair(9, 10) + child("ulUpTime", 3600)},
    {records::VormCommon__GetModuleType, ""},
    {records::VormCommon__GetHostname, ""},
    {records::VormCommon__SetHostname, kHost},
    {records::VormCommon__GetClientConnections, ""},
    {records::VormCommon__Reboot, ""},
    {records::VormCommon__ResetAllIOFunctionalities, child("ulOption", 2)},
    {records::VormCommon__DataserverRestart,
     child("ulAction", 3) + child("ulOption", 4)},
    {records::VormCommon__ChangePassword,
     child("PreviousUser", "dQ==") + child("PreviousPassword", "cA==") + child("NewUser", "dXM=") +
         child("NewPassword", "cGFz")},
    {records::VormCommon__Strerror, child("errnum", -110)},
    {records::VormCommon__GetConfigurationBackupFile, ""},
    {records::VormCommon__ApplyConfigurationBackupFile,
     child("ByteArrayInput", "AAEC") + child("ulEOF", 1)},
    {records::VormCommon__GetAutoConfigurationFile, ""},
    {records::VormCommon__GetAutoConfigurationFileResponse,
     statusPair(11, 12) + encodedBytes("bArray", {1, 2}) + child("ulEOF", 1)},
    {records::VormCommon__SetAutoConfigurationFile,
     child("ByteArrayInput", "/w==") + child("ulEOF", 2)},
    {records::VormCommon__StartAutoConfiguration, ""},
    {records::VormCommon__GetHardwareTriggerState, child("ulOption", 5)},
    {records::VormCommon__GetHardwareTriggerStateResponse,
     statusPair(13, 14) + child("ulState", 1) + child("ulInfo01", 2) + child("ulInfo02", 3)},
    {records::VormCommon__GetHardwareTriggerFilterTime,
     child("ulOption", 6)},
    {records::VormCommon__GetHardwareTriggerFilterTimeResponse,
     statusPair(15, 16) + child("ulFilterTime", 250) + child("ulInfo01", 4) + child("ulInfo02", 5)},
    {records::VormCommon__SetHardwareTriggerFilterTime,
     child("ulFilterTime", 500) + child("ulOption", 7)},
    {records::VormCommon__InitAndStartSynchroTimer,
     child("ulTimeBase", 1) + child("ulReloadValue", 2) + child("ulNbrOfCycle", 3) +
         child("ulGenerateTriggerMode", 4) + child("ulOption01", 5) + child("ulOption02", 6) +
         child("ulOption03", 7) + child("ulOption04", 8)},
    {records::VormCommon__StopAndReleaseSynchroTimer,
     child("ulOption01", 9)},
    {records::VormCommon__GetModuleTemperatureValueAndStatus,
     child("ulOption", 10)},
    {records::VormCommon__GetModuleTemperatureValueAndStatusResponse,
     statusPair(17, 18) + child("dTemperatureValue", "41.5") + child("ulTemperatureStatus", 2) +
         child("ulInfo", 3)},
    {records::VormCommon__SetModuleTemperatureWarningLevels,
     child("dMinimalWarningLevel", "-5.25") + child("dMaximalWarningLevel", "85") + child("ulOption", 11)},
    {records::VormCommon__GetSubSystemState, child("SubsystemID", 12)},
    {records::VormCommon__GetSubsystemNameFromID, child("SubsystemID", 13)},
    {records::VormCommon__GetSubsystemIDFromName,
     child("SubsystemName", "aW8=")},
    {records::VormCommon__GetStateNameFromID,
     child("SubsystemID", 14) + child("StateID", 15)},
    {records::VormCommon__GetStateIDFromName,
     child("SubsystemID", 16) + child("StateName", "cnVu")},
};
// clang-format on
const bool kCommonElementsRegistered = registerRows(kCommonElements);

// An empty fixture that gives the table rows a suite name of their own.
class CommonElements : public ::testing::TestWithParam<ElementRow> {};

// One body serves all rows; what differs between records lies in the row, which names the record
// and the children expected of it.
TEST_P(CommonElements, RoundTripThroughTheDispatch) { expectRoundTrip(GetParam()); }

// rowName supplies the test name of each row, and gtest requires those names to be unique within
// the suite.
INSTANTIATE_TEST_SUITE_P(VormCommon, CommonElements, ::testing::ValuesIn(kCommonElements), rowName);

// ---- Written forms ----

TEST(CommonWriting, GetTimeResponseChildren) {
    // Only ulLowTime is set afterwards, so the zeros in the expected text come from these braces.
    // Fields held by value are written even when they are 0, unlike pointer fields, which vanish
    // when null.
    VormCommon__GetTimeResponse r{};
    r.ulLowTime = 12;
    EXPECT_EQ(writeToMemory({}, [&](soap* s) { return soap_out_VormCommon__GetTimeResponse(s, "m", -1, &r, ""); }),
              "<m><sResponse><iReturnValue>0</iReturnValue><syserrno>0</syserrno></sResponse>"
              "<ulLowTime>12</ulLowTime><ulHighTime>0</ulHighTime></m>");
}

TEST(CommonWriting, SynchroTimerFieldsInTableOrder) {
    // The initializers go by position, so the test ties the order of the struct members to the
    // order of the elements. The first four values differ, which would reveal a swap, and the last
    // is the largest 32-bit unsigned value, which would come out as -1 if written as signed.
    VormCommon__InitAndStartSynchroTimer t{10, 20, 30, 40, 0, 0, 0, 4294967295u};
    EXPECT_EQ(writeToMemory({},
                            [&](soap* s) {
                                // The full element name is passed as the tag here, while other
                                // tests use a short one such as "m": the function writes whatever
                                // tag it is given.
                                return soap_out_VormCommon__InitAndStartSynchroTimer(
                                    s, "VormCommon:InitAndStartSynchroTimer", -1, &t, "");
                            }),
              "<VormCommon:InitAndStartSynchroTimer><ulTimeBase>10</ulTimeBase><ulReloadValue>20</ulReloadValue>"
              "<ulNbrOfCycle>30</ulNbrOfCycle><ulGenerateTriggerMode>40</ulGenerateTriggerMode>"
              "<ulOption01>0</ulOption01><ulOption02>0</ulOption02><ulOption03>0</ulOption03>"
              "<ulOption04>4294967295</ulOption04></VormCommon:InitAndStartSynchroTimer>");
}

// The exact text matters, because an empty-element tag would mean the same in XML but is not the
// form expected here.
TEST(CommonWriting, RequestWithoutChildrenIsAStartAndEndTag) {
    VormCommon__GetUpTime r{};
    EXPECT_EQ(writeToMemory(
                  {}, [&](soap* s) { return soap_out_VormCommon__GetUpTime(s, "VormCommon:GetUpTime", -1, &r, ""); }),
              "<VormCommon:GetUpTime></VormCommon:GetUpTime>");
}

TEST(CommonWriting, StandaloneDefaultResponseCarriesItsUnprefixedType) {
    // Positional again: 4 is iReturnValue and 5 is syserrno.
    DefaultResponse r{4, 5};
    // Going through the dispatch makes the difference: it takes the type id and puts xsi:type on
    // the element. The soap_out calls in the other tests pass an empty type and get none, and
    // neither does a status embedded in a reply.
    EXPECT_EQ(writeThroughDispatch(&r, SOAP_TYPE_DefaultResponse, "id"),
              "<id xsi:type=\"DefaultResponse\"><iReturnValue>4</iReturnValue><syserrno>5</syserrno></id>");
}

TEST(CommonWriting, NullOptionalFieldsLeaveNoTrace) {
    // A single byte needs two base64 characters and two padding signs: 0x75 is 01110101, split
    // into 011101 and 010000, which gives "dQ==".
    unsigned char user[] = {'u'};
    xsd__base64Binary newUser{user, 1};
    // The one field that is set stands between null ones, so the expected text proves that nulls
    // before and after it leave neither an empty element nor a nil marker.
    VormCommon__ChangePassword r{nullptr, nullptr, &newUser, nullptr};
    // The record holds pointers, so its soap_serialize function runs before the output function,
    // with null members among those pointers.
    EXPECT_EQ(writeToMemory([&](soap* s) { soap_serialize_VormCommon__ChangePassword(s, &r); },
                            [&](soap* s) { return soap_out_VormCommon__ChangePassword(s, "p", -1, &r, ""); }),
              "<p><NewUser>dQ==</NewUser></p>");
}

// ---- Reading ----

template <typename Record>
const Record& as(const void* record) {
    // An unchecked cast: the caller has to name the record type that the XML of its case produces.
    return *static_cast<const Record*>(record);
}

// Shared by the helpers and by the cases that write an empty-element tag by hand, which element
// cannot produce.
const std::string kGetTimeResponse = "VormCommon:GetTimeResponse";

// Even empty children give a start and an end tag. Attributes go into the start tag only and are
// inserted as they are, so text that is not empty needs a leading space.
std::string element(const std::string& name, const std::string& children, const std::string& attributes = "") {
    return "<" + name + attributes + ">" + children + "</" + name + ">";
}

// Varies nothing but the xsi:type of the status, so a different result can only come from the type
// name. ulHighTime is left out, which is why these cases must run with strict validation off: a
// missing value field would then be an occurrence violation.
std::string timeResponseWithStatusType(const std::string& type) {
    return element(kGetTimeResponse, "<sResponse xsi:type=\"" + type + "\">" + child("iReturnValue", 1) +
                                         child("syserrno", 2) + "</sResponse>" + child("ulLowTime", 3));
}

// Checks the values that timeResponseWithStatusType writes, 1, 2 and 3. The last one follows the
// status element, so it shows that the reader went on correctly after it. The type argument is
// there only to fit the signature of a check.
void expectStatusRead(const void* record, int) {
    const auto& r = as<VormCommon__GetTimeResponse>(record);
    EXPECT_EQ(r.sResponse.iReturnValue, 1);
    EXPECT_EQ(r.sResponse.syserrno, 2);
    EXPECT_EQ(r.ulLowTime, 3u);
}

// Carries no state; each case brings its own XML and its own check.
class CommonReading : public ::testing::TestWithParam<ReadCase> {};

// A case passes only with its exact result code, so a refusal for another reason counts as a
// failure. That is why the strict case with a repeated ulUpTime also sends the status: without it,
// a missing field could be the reason.
TEST_P(CommonReading, DecidesAsTheSchemaSays) { expectRead(GetParam()); }

// Several cases come in pairs that differ in the strict flag. A repeated field keeps its first
// value when lax and is SOAP_TAG_MISMATCH when strict; a missing value field stays 0 when lax and
// is SOAP_OCCURS when strict. Other cases sit on an edge: 4294967296 is one more than 32 unsigned
// bits can hold, and GetSubsystemState differs from the known GetSubSystemState in one letter's
// case.
INSTANTIATE_TEST_SUITE_P(
    VormCommon, CommonReading,
    ::testing::
        Values(ReadCase{"ChildrenInAnyOrder",
                        element("VormCommon:SetTime", child("ulHighTime", 2) + child("ulLowTime", 1)), false, SOAP_OK,
                        [](const void* p, int type) {
                            // Confirms which record the dispatch chose from the element name,
                            // which the casts below depend on.
                            EXPECT_EQ(type, SOAP_TYPE_VormCommon__SetTime);
                            // The children were sent in the opposite order, with 2 for ulHighTime
                            // first, so a reader that filled the fields by position would swap the
                            // two values.
                            EXPECT_EQ(as<VormCommon__SetTime>(p).ulLowTime, 1u);
                            EXPECT_EQ(as<VormCommon__SetTime>(p).ulHighTime, 2u);
                        }},
               ReadCase{"FirstOfTwoOccurrencesWins",
                        element("VormCommon:GetUpTimeResponse", child("ulUpTime", 5) + child("ulUpTime", 6)), false,
                        SOAP_OK,
                        [](const void* p, int) { EXPECT_EQ(as<VormCommon__GetUpTimeResponse>(p).ulUpTime, 5u); }},
               ReadCase{"RepeatedFieldIsAMismatchWhenStrict",
                        element("VormCommon:GetUpTimeResponse",
                                statusPair(0, 0) + child("ulUpTime", 5) + child("ulUpTime", 6)),
                        true, SOAP_TAG_MISMATCH, nullptr},
               ReadCase{"UnknownChildrenAreSkipped",
                        element("VormCommon:Strerror", "<junk><deep>1</deep></junk>" + child("errnum", -4) + "<more/>"),
                        false, SOAP_OK, [](const void* p, int) { EXPECT_EQ(as<VormCommon__Strerror>(p).errnum, -4); }},
               ReadCase{"FieldCarryingAPrefixMatchesOnItsLocalPart",
                        element("VormCommon:SetTime", "<VormCommon:ulLowTime>8</VormCommon:ulLowTime>"), false, SOAP_OK,
                        [](const void* p, int) { EXPECT_EQ(as<VormCommon__SetTime>(p).ulLowTime, 8u); }},
               ReadCase{"MissingOptionalFieldStaysNullEvenWhenStrict",
                        element("VormCommon:GetStateIDFromName", child("SubsystemID", 3)), true, SOAP_OK,
                        [](const void* p, int) {
                            EXPECT_EQ(as<VormCommon__GetStateIDFromName>(p).SubsystemID, 3u);
                            // Pointer fields are optional even under strict validation and stay
                            // null when absent. SubsystemID is held by value and had to be sent
                            // for this case to pass.
                            EXPECT_EQ(as<VormCommon__GetStateIDFromName>(p).StateName, nullptr);
                        }},
               ReadCase{"MissingValueFieldKeepsItsDefault",
                        element("VormCommon:GetStateIDFromName", child("StateName", "cnVu")), false, SOAP_OK,
                        [](const void* p, int) {
                            const auto& r = as<VormCommon__GetStateIDFromName>(p);
                            // Without strict validation the missing number is no error and keeps
                            // 0, so a caller cannot tell it from a 0 that was sent.
                            EXPECT_EQ(r.SubsystemID, 0u);
                            // Stops the check before the pointer is dereferenced below.
                            ASSERT_NE(r.StateName, nullptr);
                            // The decoded bytes have no terminator, so the string is built from
                            // pointer and length; "cnVu" becomes the three bytes of "run".
                            EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.StateName->__ptr),
                                                  static_cast<size_t>(r.StateName->__size)),
                                      "run");
                        }},
               ReadCase{"MissingValueFieldIsAnOccurrenceViolationWhenStrict",
                        element("VormCommon:GetStateIDFromName", child("StateName", "cnVu")), true, SOAP_OCCURS,
                        nullptr},
               ReadCase{"NoOptionalFieldIsRequiredWhenStrict", element("VormCommon:ChangePassword", ""), true, SOAP_OK,
                        [](const void* p, int) {
                            // The four fields are all pointers, so even an element without any
                            // children satisfies strict validation, whereas GetTimeResponse, which
                            // has value fields, does not.
                            const auto& r = as<VormCommon__ChangePassword>(p);
                            EXPECT_EQ(r.PreviousUser, nullptr);
                            EXPECT_EQ(r.PreviousPassword, nullptr);
                            EXPECT_EQ(r.NewUser, nullptr);
                            EXPECT_EQ(r.NewPassword, nullptr);
                        }},
               ReadCase{"RequestWithoutChildrenSkipsWhatItHolds",
                        element("VormCommon:GetUpTime", "<anything>1</anything>"), false, SOAP_OK,
                        [](const void*, int type) { EXPECT_EQ(type, SOAP_TYPE_VormCommon__GetUpTime); }},
               ReadCase{"RequestWithoutChildrenRejectsAChildWhenStrict",
                        element("VormCommon:GetUpTime", "<anything>1</anything>"), true, SOAP_TAG_MISMATCH, nullptr},
               ReadCase{"EmptyElementTagGivesDefaults", "<" + kGetTimeResponse + "/>", false, SOAP_OK,
                        [](const void* p, int) {
                            // A tag without content still yields a complete record: the embedded
                            // status and both numbers are at 0. The same XML is refused with
                            // SOAP_OCCURS once validation is strict.
                            const auto& r = as<VormCommon__GetTimeResponse>(p);
                            EXPECT_EQ(r.sResponse.iReturnValue, 0);
                            EXPECT_EQ(r.ulLowTime, 0u);
                            EXPECT_EQ(r.ulHighTime, 0u);
                        }},
               ReadCase{"EmptyElementTagIsAnOccurrenceViolationWhenStrict", "<" + kGetTimeResponse + "/>", true,
                        SOAP_OCCURS, nullptr},
               ReadCase{"NilRecordIsRejectedWhenStrict", "<" + kGetTimeResponse + " xsi:nil=\"true\"/>", true,
                        SOAP_NULL, nullptr},
               ReadCase{"StatusTypedDefaultResponse", timeResponseWithStatusType("DefaultResponse"), false, SOAP_OK,
                        expectStatusRead},
               ReadCase{"StatusTypedDefaultResponseUnderAnyPrefix",
                        timeResponseWithStatusType("VormCommon:DefaultResponse"), false, SOAP_OK, expectStatusRead},
               ReadCase{"StatusTypedDefaultResponseUnderAnUndeclaredPrefix",
                        timeResponseWithStatusType("other:DefaultResponse"), false, SOAP_OK, expectStatusRead},
               ReadCase{"StatusTypedAsAnotherStatusRecord", timeResponseWithStatusType("VormCommon:Response"), false,
                        SOAP_TYPE, nullptr},
               ReadCase{"StatusTypedAsTheConfigurationStatus", timeResponseWithStatusType("VormCommonPrivate:Response"),
                        false, SOAP_TYPE, nullptr},
               ReadCase{"MustUnderstandChildNoFieldTakes",
                        element("VormCommon:Reboot", "<x SOAP-ENV:mustUnderstand=\"1\">1</x>"), false,
                        SOAP_MUSTUNDERSTAND, nullptr},
               ReadCase{"Base64WithLineBreaks",
                        element("VormCommon:SetHostname", child("bHostname", "aG9z\r\n dA==\n")), false, SOAP_OK,
                        [](const void* p, int) {
                            // The carriage return, line feed and space fall between two groups of
                            // four characters and another line feed follows the padding; they must
                            // be skipped without changing the result. A character such as '*',
                            // which is neither white space nor base64, makes the read fail with
                            // SOAP_TYPE instead.
                            const auto* b = as<VormCommon__SetHostname>(p).bHostname;
                            ASSERT_NE(b, nullptr);
                            // Comparing over the full __size also catches extra bytes at the end,
                            // which a comparison up to a terminator would miss.
                            EXPECT_EQ(
                                std::string(reinterpret_cast<const char*>(b->__ptr), static_cast<size_t>(b->__size)),
                                "host");
                        }},
               ReadCase{"Base64WithABadCharacter", element("VormCommon:SetHostname", child("bHostname", "aG9z*dA==")),
                        false, SOAP_TYPE, nullptr},
               ReadCase{"NilOptionalFieldStaysNull", element("VormCommon:SetHostname", "<bHostname xsi:nil=\"true\"/>"),
                        false, SOAP_OK,
                        [](const void* p, int) { EXPECT_EQ(as<VormCommon__SetHostname>(p).bHostname, nullptr); }},
               ReadCase{"NumberOutOfRangeFailsTheRecord",
                        element("VormCommon:SetTime", child("ulLowTime", "4294967296")), false, SOAP_TYPE, nullptr},
               ReadCase{"ElementNamesAreCaseSensitive",
                        element("VormCommon:GetSubsystemState", child("SubsystemID", 1)), false, SOAP_TAG_MISMATCH,
                        nullptr}),
    caseName);

}  // namespace
}  // namespace kavorm::test::vocabulary
