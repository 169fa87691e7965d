// The Envelope start tag written in one piece is the runtime's own, whatever
// the namespace URIs hold: those the runtime would escape or encode send the
// writing back to the runtime.
#include "service/exchange/envelope.h"

#include "soapH.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace kavorm::test {
namespace {

// What `write` sends on `soap` (initialised, its table and prolog set), after
// its result; the context is ended.
std::string sent(struct soap* soap, int (*write)(struct soap*)) {
    std::ostringstream out;
    soap->os = &out;
    soap_begin(soap);
    soap_begin_send(soap);
    int rc = write(soap);
    soap_end_send(soap);
    soap_destroy(soap);
    soap_end(soap);
    soap_done(soap);
    return std::to_string(rc) + ":" + out.str();
}

std::string startWith(const std::string& uri, int (*write)(struct soap*)) {
    const struct Namespace table[] = {{"SOAP-ENV", "http://schemas.xmlsoap.org/soap/envelope/", nullptr, nullptr},
                                      {"SOAP-ENC", "http://schemas.xmlsoap.org/soap/encoding/", nullptr, nullptr},
                                      {"svc", uri.c_str(), nullptr, nullptr},
                                      {"", "urn:default", nullptr, nullptr},
                                      {nullptr, nullptr, nullptr, nullptr}};
    struct soap soap;
    soap_init(&soap);
    soap_set_namespaces(&soap, table);
    return sent(&soap, write);
}

class EnvelopeStart : public ::testing::TestWithParam<std::string> {};

TEST_P(EnvelopeStart, IsTheRuntimesOwn) {
    const std::string ours = startWith(GetParam(), envelope::beginOut);
    EXPECT_EQ(ours, startWith(GetParam(), soap_envelope_begin_out));
    EXPECT_NE(ours.find("<SOAP-ENV:Envelope"), std::string::npos);
}

// The build's own table, whose start tag is made once: the same bytes as the
// runtime's, call after call, also with a prolog of the caller's own.
std::string startOfOwnTable(const char* prolog, int (*write)(struct soap*)) {
    struct soap soap;
    soap_init(&soap);
    if (prolog)
        soap.prolog = prolog;
    return sent(&soap, write);
}

TEST(EnvelopeStartOfOwnTable, IsTheRuntimesOwnCallAfterCall) {
    for (const char* prolog : std::initializer_list<const char*>{nullptr, "", "<?xml version=\"1.0\"?>\n", nullptr}) {
        const std::string ours = startOfOwnTable(prolog, envelope::beginOut);
        EXPECT_EQ(ours, startOfOwnTable(prolog, soap_envelope_begin_out));
        EXPECT_NE(ours.find("xmlns:VormCommonPrivate"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Uris, EnvelopeStart,
                         ::testing::Values("http://www.kavorm.invalid/VormCommonPrivate.xsd", "urn:a", "",
                                           "http://x/a&b", "http://x/quote\"d", "http://x/<less", "http://x/greater>",
                                           "http://x/tab\tin", "http://x/line\nbreak", "http://x/caf\xc3\xa9",
                                           "http://x/\x7f", "http://verylongname.example/with&late", "12345678&",
                                           "1234567&"));

}  // namespace
}  // namespace kavorm::test
