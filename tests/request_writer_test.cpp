// The request's Body written in one piece against the runtime's writers:
// for every key and context below, the exchange sends the same bytes and
// returns the same code with it on and off (the runtime's writers then write
// every element of the Body).
#include "service/encoding/item_runs.h"
#include "service/exchange/exchange.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

namespace kavorm::test {
namespace {

std::string* sentBytes = nullptr;

int keep(struct soap*, const char* bytes, size_t n) {
    sentBytes->append(bytes, n);
    return SOAP_OK;
}

struct Sent {
    int rc;
    std::string bytes;
};

// The exchange on a context set up as the read sets one up, changed by
// `adjust`, with no connection: it sends the request and finds the end of
// input in place of the reply.
Sent exchange(const unsignedByteArray* key, const std::function<void(struct soap*)>& adjust, bool inOnePiece) {
    Sent sent{0, {}};
    sentBytes = &sent.bytes;
    exchange::writeBodiesInOnePiece(inOnePiece);
    struct soap soap;
    if (exchange::setUpContext(&soap)) {
        sent.rc = -100;
    } else {
        soap.fsend = keep;
        if (adjust)
            adjust(&soap);
        VormCommonPrivate__ByteArrayResponse reply;
        sent.rc = soap_call_VormCommonPrivate__GetConfigurationValue(&soap, nullptr, nullptr,
                                                                     const_cast<unsignedByteArray*>(key), &reply);
    }
    soap_destroy(&soap);
    soap_end(&soap);
    soap_done(&soap);
    exchange::writeBodiesInOnePiece(true);
    sentBytes = nullptr;
    return sent;
}

struct Key {
    const char* name;
    std::vector<unsigned char> bytes;
    int offset;
    bool nullItems;  // __ptr null
};

std::vector<unsigned char> everyByte() {
    std::vector<unsigned char> b;
    for (int i = 0; i < 256; ++i)
        b.push_back(static_cast<unsigned char>(i));
    return b;
}

const std::vector<Key>& keys() {
    static const std::vector<Key> table = {
        {"Ab", {'a', 'b', 0}, 0, false},
        {"ZeroOnly", {0}, 0, false},
        {"NoItems", {}, 0, false},
        {"EveryByte", everyByte(), 0, false},
        // Past the send buffer's 65536 bytes: the request goes out in parts.
        {"LongerThanTheSendBuffer", std::vector<unsigned char>(70000, 255), 0, false},
        {"Offset", {1, 2}, 5, false},
        {"NegativeOffset", {1, 2}, -3, false},
        {"DeclaredSizePastAnInt", {7}, INT_MAX, false},
        {"LowestOffset", {7}, INT_MIN, false},
        {"NullItems", {}, 0, true},
    };
    return table;
}

struct Context {
    const char* name;
    std::function<void(struct soap*)> adjust;
};

// A namespace table whose encoding row's URI the runtime escapes.
struct Namespace markupRows[] = {
    {"SOAP-ENV", "http://schemas.xmlsoap.org/soap/envelope/", nullptr, nullptr},
    {"SOAP-ENC", "http://example.org/a&b\"c", nullptr, nullptr},
    {"xsi", "http://www.w3.org/2001/XMLSchema-instance", nullptr, nullptr},
    {"xsd", "http://www.w3.org/2001/XMLSchema", nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

const std::vector<Context>& contexts() {
    static const std::vector<Context> table = {
        {"AsTheReadSetsItUp", nullptr},
        {"Indented", [](struct soap* s) { soap_set_omode(s, SOAP_XML_INDENT); }},
        {"Tree", [](struct soap* s) { soap_set_omode(s, SOAP_XML_TREE); }},
        {"Graph", [](struct soap* s) { soap_set_omode(s, SOAP_XML_GRAPH); }},
        {"NoTypes", [](struct soap* s) { soap_set_omode(s, SOAP_XML_NOTYPE); }},
        {"Canonical", [](struct soap* s) { soap_set_omode(s, SOAP_XML_CANONICAL); }},
        {"DefaultNamespaces", [](struct soap* s) { soap_set_omode(s, SOAP_XML_DEFAULTNS); }},
        {"Soap12", [](struct soap* s) { s->version = 2; }},
        {"EncodingStyleGiven", [](struct soap* s) { s->encodingStyle = "urn:style"; }},
        {"EncodingStyleEscaped", [](struct soap* s) { s->encodingStyle = "urn:a<b>&c"; }},
        {"NoEncodingStyle", [](struct soap* s) { s->encodingStyle = nullptr; }},
        {"EncodingRowEscaped", [](struct soap* s) { soap_set_namespaces(s, markupRows); }},
        {"ItemRunsOff", [](struct soap*) { items::enablePlainRuns(false); }},
        {"NestingLimitAtTheBody", [](struct soap* s) { s->maxlevel = 2; }},
        {"NestingLimitAtTheKey", [](struct soap* s) { s->maxlevel = 4; }},
        {"NestingLimitAtTheItems", [](struct soap* s) { s->maxlevel = 5; }},
    };
    return table;
}

TEST(RequestBody, InOnePieceIsWhatTheRuntimeWrites) {
    // The context as the read sets it up sends the whole request and meets
    // the end of input.
    const unsigned char ab[] = {'a', 'b', 0};
    unsignedByteArray abKey{const_cast<unsigned char*>(ab), 3, 0};
    const Sent plain = exchange(&abKey, nullptr, true);
    EXPECT_EQ(plain.rc, SOAP_EOF);
    EXPECT_NE(plain.bytes.find("<item>97</item><item>98</item><item>0</item></key>"), std::string::npos);

    for (const Context& c : contexts()) {
        for (const Key& k : keys()) {
            static unsigned char none = 0;  // items of an empty key: a place, no byte
            unsigned char* items = k.bytes.empty() ? &none : const_cast<unsigned char*>(k.bytes.data());
            unsignedByteArray key{k.nullItems ? nullptr : items, static_cast<int>(k.bytes.size()), k.offset};
            const Sent runtime = exchange(&key, c.adjust, false);
            const Sent ours = exchange(&key, c.adjust, true);
            items::enablePlainRuns(true);
            EXPECT_EQ(ours.rc, runtime.rc) << c.name << ", key " << k.name;
            EXPECT_EQ(ours.bytes, runtime.bytes) << c.name << ", key " << k.name;
        }
        const Sent runtime = exchange(nullptr, c.adjust, false);
        const Sent ours = exchange(nullptr, c.adjust, true);
        items::enablePlainRuns(true);
        EXPECT_EQ(ours.rc, runtime.rc) << c.name << ", no key";
        EXPECT_EQ(ours.bytes, runtime.bytes) << c.name << ", no key";
    }
}

}  // namespace
}  // namespace kavorm::test
