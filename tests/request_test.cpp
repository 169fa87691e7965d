// The request on the wire, byte for byte, and the arguments the read refuses.
#include "support/fake_module.h"
#include "support/messages.h"
#include "targets/read_target.h"

#include "KavormCommonPrivate.h"

#include <gtest/gtest.h>

namespace kavorm::test {
namespace {

// The request text is spelled out here (not made of the shared builder),
// so that the builder's own text cannot hide a change of the request.
std::string expectedRequest(const std::string& itemsText, int size) {
    // Only the layout is fixed here: the order of elements and attributes, the prefixes, and no
    // white space except the newline after the XML declaration. The URIs still come from the
    // shared constants and soap_text::serviceUri, so a changed URI moves both sides of the
    // comparison and goes unnoticed.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"" +
           kSoap11Env +
           "\" "
           "xmlns:SOAP-ENC=\"" +
           kSoap11Enc +
           "\" "
           "xmlns:xsi=\"" +
           kXsi +
           "\" "
           "xmlns:xsd=\"" +
           kXsd +
           "\" "
           "xmlns:VormCommon=\"" +
           soap_text::serviceUri("VormCommon") +
           "\" "
           "xmlns:VormCommonPrivate=\"" +
           soap_text::serviceUri("VormCommonPrivate") +
           "\" "
           "xmlns:VormPrivate=\"" +
           soap_text::serviceUri("VormPrivate") +
           "\">"
           "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"" +
           kSoap11Enc +
           "\">"
           "<VormCommonPrivate:GetConfigurationValue>"
           "<key xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:offset=\"[0]\" SOAP-ENC:arrayType=\"xsd:unsignedByte[" +
           std::to_string(size) + "]\">" + itemsText +
           "</key></VormCommonPrivate:GetConfigurationValue></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

struct RequestCase {
    const char* name;
    std::string key;
    std::string items;
    // Counts the closing zero byte along with the key's own bytes, so "ab" gives 3 and the empty
    // key 1.
    int size;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type; without it a failure prints the struct as raw bytes.
void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

class RequestBytes : public ::testing::TestWithParam<RequestCase> {};

TEST_P(RequestBytes, AreExactlyTheEnvelopeWithTheKeyItems) {
    const RequestCase& c = GetParam();
    FakeModule module({reply(0, 0, {0})});
    ReadCall call;
    call.host = module.host();
    call.key = c.key;
    // Asserted, not expected: after a failed read the module may hold no request or part of one,
    // and the comparison below would only add noise.
    ASSERT_EQ(makeInProcessTarget()->read(call).rc, 0);
    EXPECT_EQ(module.received(), expectedRequest(c.items, c.size));
}

// HighByte guards the sign: byte 0xE9 must go out as 233, where a signed char would print -23.
// MarkupCharacters shows that the key travels as numbers, so "<&>" needs no escaping.
INSTANTIATE_TEST_SUITE_P(Keys, RequestBytes,
                         ::testing::Values(RequestCase{"ab", "ab", "<item>97</item><item>98</item><item>0</item>", 3},
                                           RequestCase{"Empty", "", "<item>0</item>", 1},
                                           RequestCase{"HighByte", "\xE9", "<item>233</item><item>0</item>", 2},
                                           RequestCase{"MarkupCharacters", "<&>",
                                                       "<item>60</item><item>38</item><item>62</item><item>0</item>",
                                                       4}),
                         [](const auto& p) { return std::string(p.param.name); });

// A host longer than the endpoint buffer allows, or null arguments, are
// refused before any connection is made.
struct RefusedCase {
    const char* name;
    ReadCall call;
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class RefusedArguments : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedArguments, ReturnMinusOneWithoutConnecting) {
    FakeModule module({reply(0, 0, {1})});
    ReadCall call = GetParam().call;
    // The module's port is known only now, so the table's host is just a marker: empty asks for
    // the overlong host, other text is replaced by the module's address, and nullopt stays as it
    // is. With an address of 15 characters, the slash and 234 letters make 250.
    if (call.host && call.host->empty())
        call.host = module.host() + "/" + std::string(250 - module.host().size() - 1, 'p');  // 250 characters
    else if (call.host)
        call.host = module.host();
    ReadOutcome outcome = makeInProcessTarget()->read(call);
    EXPECT_EQ(outcome.rc, -1);
    EXPECT_EQ(outcome.out, "connection impossible\n");
    EXPECT_FALSE(module.accepted());
    // The expected bytes take their length from the outcome itself, so this also holds for the
    // case without a value buffer.
    EXPECT_EQ(outcome.value, std::vector<unsigned char>(outcome.value.size(), call.fill));
}

ReadCall refused(std::optional<std::string> host, std::optional<std::string> key, bool nullValue, int size) {
    ReadCall c;
    c.host = std::move(host);
    c.key = std::move(key);
    c.nullValue = nullValue;
    c.valueSize = size;
    return c;
}

// Each row has a single bad argument and is otherwise a usable call, so the refusal can come from
// that argument alone.
INSTANTIATE_TEST_SUITE_P(Arguments, RefusedArguments,
                         ::testing::Values(RefusedCase{"HostOf250Characters", refused("", "k", false, 8)},
                                           RefusedCase{"NullHost", refused(std::nullopt, "k", false, 8)},
                                           RefusedCase{"NullKey", refused("module", std::nullopt, false, 8)},
                                           RefusedCase{"NullValueWithSize", refused("module", "k", true, 8)}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(HostText, Of249CharactersStillFitsTheEndpoint) {
    FakeModule module({reply(0, 0, {5, 0})});
    ReadCall call;
    call.key = "k";
    // The toolkit takes the host before the first colon and the port after
    // it; the padding goes into the path, which a bare request never shows.
    call.host = module.host() + "/" + std::string(249 - module.host().size() - 1, 'p');
    // Guards the padding sum: one character more would be the refused length, one less would no
    // longer test the boundary.
    ASSERT_EQ(call.host->size(), 249u);
    ReadOutcome outcome = makeInProcessTarget()->read(call);
    EXPECT_EQ(outcome.rc, 0);
    // Reads the first byte unchecked, so the default valueSize of ReadCall must leave room for at
    // least one.
    EXPECT_EQ(outcome.value[0], 5);
    EXPECT_TRUE(module.accepted());
}

// The counterpart of NullValueWithSize: a null buffer is refused only together with a size, and
// here the call must reach the module and succeed.
TEST(HostText, NullValueWithSizeZeroReadsAndCopiesNothing) {
    FakeModule module({reply(0, 0, {5, 0})});
    ReadCall call;
    call.host = module.host();
    call.key = "k";
    call.nullValue = true;
    call.valueSize = 0;
    EXPECT_EQ(makeInProcessTarget()->read(call).rc, 0);
    EXPECT_TRUE(module.accepted());
}

TEST(RefusedConnection, PrintsTheFaultReport) {
    ReadCall call;
    call.host = "127.0.0.1:" + std::to_string(closedPort());
    call.key = "k";
    ReadOutcome outcome = makeInProcessTarget()->read(call);
    EXPECT_EQ(outcome.rc, -1);
    EXPECT_EQ(outcome.out, "connection impossible\n");
    // "Connection refused" is the system's own text for the error, so this expectation depends on
    // the C library's wording.
    EXPECT_EQ(outcome.err,
              "Error 28 fault: SOAP-ENV:Client [no subcode]\n\"Connection refused\"\nDetail: connect failed in "
              "tcp_connect()\n");
}

TEST(ExportedConstants, AreWhatTheLoaderAndCallersExpect) {
    EXPECT_EQ(fnKavormCommonPrivate(), 42);
    // The four reasons the Windows loader passes: process detach, process attach, thread attach
    // and thread detach. A false result on process attach would make loading the DLL fail.
    for (KAVORM_DWORD reason : {0u, 1u, 2u, 3u})
        EXPECT_EQ(DllMain(nullptr, reason, nullptr), KAVORM_TRUE) << "reason " << reason;
}

}  // namespace
}  // namespace kavorm::test
