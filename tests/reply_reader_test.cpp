// The reply reader fed from bytes: the toolkit code, the reply record and the
// fault it leaves, whatever pieces the bytes arrive in.
#include "support/call_scope.h"
#include "support/messages.h"

#include "service/exchange/reply_reader.h"
#include "service/vocabulary/call_namespaces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavorm::test {
namespace {

// A fresh context read from `bytes`; ends the context when it goes.
class ReadFromBytes {
  public:
    ReadFromBytes(const std::string& bytes, size_t perReceive) {
        soap_init(&soap);
        rc = kavorm::exchange::readReplyFromBytes(&soap, bytes.data(), bytes.size(), &reply, perReceive);
    }
    ~ReadFromBytes() {
        soap_destroy(&soap);
        soap_end(&soap);
        soap_done(&soap);
    }
    std::vector<int> value() const {
        std::vector<int> bytes;
        for (int i = 0; i < reply.sArray.__size; ++i)
            bytes.push_back(reply.sArray.__ptr[i]);
        return bytes;
    }
    std::string faultString() {
        const char** s = soap_faultstring(&soap);
        return s && *s ? *s : "";
    }

    struct soap soap;
    VormCommonPrivate__ByteArrayResponse reply{};
    int rc = 0;
};

struct BytesCase {
    std::string name;
    std::string bytes;
    int rc;
    int returnValue;
    int syserrno;
    std::vector<int> value;
    std::string faultString;
};

void PrintTo(const BytesCase& c, std::ostream* os) { *os << c.name; }

const std::vector<BytesCase>& bytesCases() {
    // clang-format off
    static const std::vector<BytesCase> cases = {
        {"BareXml", reply(0, 0, {49, 50, 0}), SOAP_OK, 0, 0, {49, 50, 0}, ""},
        {"ModuleStatus", reply(3, 5, {}), SOAP_OK, 3, 5, {}, ""},
        {"HttpContentLength", http("HTTP/1.1 200 OK", "Content-Type: text/xml\r\n", reply(0, 0, {7, 8})), SOAP_OK,
         0, 0, {7, 8}, ""},
        {"HttpChunked", http("HTTP/1.1 200 OK", "Transfer-Encoding: chunked\r\n", chunked(reply(0, 0, {9}), 16), false),
         SOAP_OK, 0, 0, {9}, ""},
        {"ServerFault", fault("SOAP-ENV:Server", "busy"), SOAP_SVR_FAULT, 0, 0, {}, "busy"},
        {"HttpNotFound", http("HTTP/1.1 404 Not Found", "", ""), 404, 0, 0, {}, ""},
        {"Nothing", "", SOAP_EOF, 0, 0, {}, ""},
        {"CutInsideTheArray", reply(0, 0, {1, 2, 3}).substr(0, 400), SOAP_EOF, 0, 0, {}, ""},
    };
    // clang-format on
    return cases;
}

// Whole, in the runtime's own receive sizes, and in pieces of 1 and 7 bytes.
class BytesTest : public ::testing::TestWithParam<std::tuple<BytesCase, size_t>> {};

TEST_P(BytesTest, ReadsTheSameInAnyPieces) {
    const BytesCase& c = std::get<0>(GetParam());
    ReadFromBytes read(c.bytes, std::get<1>(GetParam()));
    EXPECT_EQ(read.rc, c.rc);
    EXPECT_EQ(read.soap.error, c.rc);
    if (c.rc == SOAP_OK) {
        EXPECT_EQ(read.reply.sResponse.iReturnValue, c.returnValue);
        EXPECT_EQ(read.reply.sResponse.syserrno, c.syserrno);
        EXPECT_EQ(read.value(), c.value);
    }
    EXPECT_EQ(read.faultString(), c.faultString);
}

std::string bytesCaseName(const ::testing::TestParamInfo<std::tuple<BytesCase, size_t>>& info) {
    return std::get<0>(info.param).name + "_" + std::to_string(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Replies, BytesTest,
                         ::testing::Combine(::testing::ValuesIn(bytesCases()), ::testing::Values(0, 1, 7)),
                         bytesCaseName);

// The entry sets its context up as the read does: the call's service URI
// base decides the namespaces the reply is read with.
struct SetUpCase {
    std::string name;
    std::string variable;   // KAVORM_SERVICE_URI_BASE for the call
    std::string replyBase;  // the base the reply's service prefix is bound to
    int rc;
};

void PrintTo(const SetUpCase& c, std::ostream* os) { *os << c.name; }

const std::string kOtherBase = "urn:example:module-service:";

class SetUpTest : public ::testing::TestWithParam<SetUpCase> {};

TEST_P(SetUpTest, TakesTheCallsServiceUriBase) {
    const SetUpCase& c = GetParam();
    std::string bytes = reply(0, 0, {7});
    bytes.replace(bytes.find(kServiceUri), kServiceUri.size(), c.replyBase + "VormCommonPrivate.xsd");
    EnvironmentScope environment({{vocabulary::kServiceUriBaseVariable, c.variable}});
    ReadFromBytes read(bytes, 0);
    EXPECT_EQ(read.rc, c.rc);
}

INSTANTIATE_TEST_SUITE_P(
    ServiceUriBase, SetUpTest,
    ::testing::Values(SetUpCase{"OtherBaseReadsItsReply", kOtherBase, kOtherBase, SOAP_OK},
                      SetUpCase{"OtherBaseRejectsTheBuildBase", kOtherBase, KAVORM_SERVICE_URI_BASE, SOAP_TAG_MISMATCH},
                      SetUpCase{"OverlongBaseIsRefused",
                                "urn:" + std::string(limits::kMaxServiceUriBaseLength, 'b') + ":", kOtherBase,
                                SOAP_NAMESPACE}),
    [](const auto& p) { return p.param.name; });

}  // namespace
}  // namespace kavorm::test
