// The vocabulary reached the way the configuration-value exchange reaches
// it: the independent elements after the reply go through the element
// dispatch. The exchange runs on a context whose input and output are memory.
#include "support/vocabulary_support.h"

#include "service/exchange/exchange.h"

#include <sstream>

namespace kavorm::test::vocabulary {
namespace {

// Runs the configuration-value call for the key "k" against `reply`;
// `inspect` looks at the context and the reply record before it is ended.
int callAgainst(const std::string& reply,
                const std::function<void(struct soap*, const VormCommonPrivate__ByteArrayResponse&)>& inspect) {
    struct soap soap;
    std::istringstream in(reply);
    std::ostringstream out;
    soap.is = &in;
    soap.os = &out;
    unsigned char key[] = {'k', 0};
    unsignedByteArray keyArray{key, 2, 0};
    VormCommonPrivate__ByteArrayResponse record{};
    int rc = soap_call_VormCommonPrivate__GetConfigurationValue(&soap, nullptr, nullptr, &keyArray, &record);
    inspect(&soap, record);
    soap_destroy(&soap);
    soap_end(&soap);
    return rc;
}

const std::string kReply = "<VormCommonPrivate:ByteArrayResponse>" + statusPair(0, 0) +
                           "<sArray xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:unsignedByte[1]\">" +
                           child("item", 49) + "</sArray></VormCommonPrivate:ByteArrayResponse>";

class AfterTheReply : public ::testing::TestWithParam<MessageCase> {};

TEST_P(AfterTheReply, IndependentElementsGoThroughTheDispatch) {
    const MessageCase c = GetParam();
    EXPECT_EQ(callAgainst(message(kReply + c.body),
                          [](soap*, const VormCommonPrivate__ByteArrayResponse& r) {
                              ASSERT_EQ(r.sArray.__size, 1);
                              EXPECT_EQ(r.sArray.__ptr[0], 49);
                          }),
              c.rc);
}

INSTANTIATE_TEST_SUITE_P(
    Exchange, AfterTheReply,
    ::testing::Values(
        MessageCase{"CommonReply",
                    "<id id=\"_1\" xsi:type=\"VormCommon:GetTimeResponse\">" + statusPair(0, 0) +
                        child("ulLowTime", 1) + "</id>",
                    SOAP_OK},
        MessageCase{"StatusUnderAnyPrefix",
                    "<id id=\"_1\" xsi:type=\"VormPrivate:DefaultResponse\">" + child("syserrno", 1) + "</id>",
                    SOAP_OK},
        MessageCase{"ByItsOwnName",
                    "<VormPrivate:unsignedlongResponse id=\"_1\">" + child("ulValue", 2) +
                        "</VormPrivate:unsignedlongResponse>",
                    SOAP_OK},
        MessageCase{"FixedParameter",
                    "<id id=\"_1\" xsi:type=\"VormCommonPrivate:unsignedByte32FixedArrayParam\">" +
                        fixedBytes(32, {1}) + "</id>",
                    SOAP_OK},
        MessageCase{"RequestWithoutChildren", "<id id=\"_1\" xsi:type=\"VormCommon:Reboot\"><x/></id>", SOAP_OK},
        MessageCase{"BadFieldInAKnownElement",
                    "<id id=\"_1\" xsi:type=\"VormPrivate:Response\">" + child("iReturnValue", "x") + "</id>",
                    SOAP_TYPE},
        MessageCase{"UnknownElement", "<id id=\"_1\" xsi:type=\"VormPrivate:GetTime\"/>", SOAP_TAG_MISMATCH}),
    messageCaseName);

}  // namespace
}  // namespace kavorm::test::vocabulary
