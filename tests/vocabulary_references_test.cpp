// Multi-reference data of the vocabulary: what is written for data reached
// twice, how references resolve on reading and which errors they raise, and
// the elements the dispatch reads after a configuration-value reply and
// inside a fault detail.
#include "support/vocabulary_support.h"

#include "service/vocabulary/dispatch.h"

#include <sstream>

namespace kavorm::test::vocabulary {
namespace {

// ---- Writing ----

// Counts the non-overlapping occurrences of `what` in `text`.
size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

TEST(MultiReferenceWriting, DataReachedTwiceIsWrittenOnceAndReferenced) {
    unsigned char name[] = {'u'};
    xsd__base64Binary user{name, 1};
    VormCommon__ChangePassword r{&user, nullptr, &user, nullptr};
    std::string written = writeToMemory([&](soap* s) { soap_serialize_VormCommon__ChangePassword(s, &r); },
                                        [&](soap* s) { return soap_put_VormCommon__ChangePassword(s, &r, "p", ""); });
    EXPECT_EQ(occurrences(written, "dQ=="), 1u) << written;
    size_t id = written.find(" id=\"_");
    ASSERT_NE(id, std::string::npos) << written;
    std::string number = written.substr(id + 6, written.find('"', id + 6) - id - 6);
    // In place at its first occurrence with its id, the later pointer a
    // reference to it; no copy after the element.
    EXPECT_EQ(written,
              "<p><PreviousUser id=\"_" + number + "\">dQ==</PreviousUser><NewUser href=\"#_" + number + "\"/></p>");

    // Read back, both references give the same bytes.
    const VormCommon__ChangePassword* read = nullptr;
    EXPECT_EQ(readMessage(
                  written,
                  [&](soap* s) {
                      read = soap_in_VormCommon__ChangePassword(s, "p", nullptr, nullptr);
                      return read != nullptr;
                  },
                  0,
                  [&](soap*) {
                      ASSERT_NE(read->PreviousUser, nullptr);
                      EXPECT_EQ(read->PreviousUser, read->NewUser);
                      EXPECT_EQ(read->PreviousUser->__size, 1);
                      EXPECT_EQ(read->PreviousUser->__ptr[0], 'u');
                  }),
              SOAP_OK);
}

// The counting pass that comes before the real one (the length a message
// would announce) counts the same form: each pass writes the data in place
// once, and neither adds a copy after the element.
TEST(MultiReferenceWriting, CountingPassAndRealPassWriteTheSameForm) {
    unsigned char name[] = {'u'};
    xsd__base64Binary user{name, 1};
    VormCommon__ChangePassword r{&user, nullptr, &user, nullptr};
    struct soap soap;
    std::ostringstream out;
    soap.os = &out;
    soap_begin(&soap);
    soap_serialize_VormCommon__ChangePassword(&soap, &r);
    ASSERT_EQ(soap_begin_count(&soap), SOAP_OK);
    soap.ns = 1;
    ASSERT_EQ(soap_put_VormCommon__ChangePassword(&soap, &r, "p", ""), SOAP_OK);
    ASSERT_EQ(soap_end_count(&soap), SOAP_OK);
    const ULONG64 counted = soap.count;
    ASSERT_EQ(soap_begin_send(&soap), SOAP_OK);
    soap.ns = 1;
    ASSERT_EQ(soap_put_VormCommon__ChangePassword(&soap, &r, "p", ""), SOAP_OK);
    ASSERT_EQ(soap_end_send(&soap), SOAP_OK);
    const std::string written = out.str();
    EXPECT_EQ(counted, written.size()) << written;
    EXPECT_EQ(occurrences(written, "dQ=="), 1u) << written;
    EXPECT_EQ(occurrences(written, "href="), 1u) << written;
    soap_destroy(&soap);
    soap_end(&soap);
}

TEST(MultiReferenceWriting, ValueFieldReachedThroughAPointerGetsAnIndependentCopy) {
    unsigned char bytes[] = {1};
    VormCommon__ByteArrayResponse reply{{0, 0}, {bytes, 1, 0}};
    VormCommonPrivate__SetConfigurationValue set{&reply.sArray, nullptr};
    // In place as the value, the pointer a reference to the copy numbered n.
    auto expected = [](const std::string& n) {
        return "<a>" + statusPair(0, 0) + encodedBytes("sArray", {1}) + "</a><b><key href=\"#_" + n +
               "\"/></b><id id=\"_" + n +
               "\" xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:offset=\"[0]\" "
               "SOAP-ENC:arrayType=\"xsd:unsignedByte[1]\"><item>1</item></id>";
    };
    auto write = [&](soap* s) {
        return soap_out_VormCommon__ByteArrayResponse(s, "a", -1, &reply, "") ||
               soap_out_VormCommonPrivate__SetConfigurationValue(s, "b", -1, &set, "") || soap_putindependent(s);
    };
    EXPECT_EQ(writeToMemory(
                  [&](soap* s) {
                      soap_serialize_VormCommon__ByteArrayResponse(s, &reply);
                      soap_serialize_VormCommonPrivate__SetConfigurationValue(s, &set);
                  },
                  write),
              expected("1"));
    // Marking the pointer first registers it under its own number first; the
    // form stays the same.
    EXPECT_EQ(writeToMemory(
                  [&](soap* s) {
                      soap_serialize_VormCommonPrivate__SetConfigurationValue(s, &set);
                      soap_serialize_VormCommon__ByteArrayResponse(s, &reply);
                  },
                  write),
              expected("2"));
}

// ---- Reading ----

const std::string kSignatureTarget =
    "<id id=\"_1\" xsi:type=\"VormCommonPrivate:unsignedByte16FixedArrayParam\">" + fixedBytes(16, {42, 43}) + "</id>";
const std::string kUpdateWithSignatureReference =
    "<VormCommonPrivate:MMCUpdate><index>1</index><Signature href=\"#_1\"/></VormCommonPrivate:MMCUpdate>";

class MultiReferenceReading : public ::testing::TestWithParam<MessageCase> {};

// The first element of the Body is an MMCUpdate or an element the dispatch
// reads before it; the Signature resolves to bytes 42, 43, 0, ...
TEST_P(MultiReferenceReading, ResolvesTheSignature) {
    const MessageCase c = GetParam();
    const VormCommonPrivate__MMCUpdate* update = nullptr;
    int rc = readMessage(
        c.body,
        [&](soap* s) {
            int type = 0;
            void* first = dispatch::readElement(s, nullptr, &type);
            if (type == SOAP_TYPE_VormCommonPrivate__MMCUpdate)
                update = static_cast<const VormCommonPrivate__MMCUpdate*>(first);
            if (first && !update) {  // the target came first: the update follows
                update = soap_in_VormCommonPrivate__MMCUpdate(s, "VormCommonPrivate:MMCUpdate", nullptr, nullptr);
                return update != nullptr;
            }
            return first != nullptr;
        },
        0,
        [&](soap*) {
            ASSERT_NE(update, nullptr);
            ASSERT_NE(update->Signature, nullptr);
            EXPECT_EQ(update->Signature->ulValue.item[0], 42);
            EXPECT_EQ(update->Signature->ulValue.item[1], 43);
            EXPECT_EQ(update->Signature->ulValue.item[2], 0);
        });
    EXPECT_EQ(rc, c.rc);
}

INSTANTIATE_TEST_SUITE_P(
    References, MultiReferenceReading,
    ::testing::Values(MessageCase{"TargetAfterTheReference", kUpdateWithSignatureReference + kSignatureTarget, SOAP_OK},
                      MessageCase{"TargetBeforeTheReference", kSignatureTarget + kUpdateWithSignatureReference,
                                  SOAP_OK},
                      MessageCase{"FixedArrayByReference",
                                  kUpdateWithSignatureReference +
                                      "<id id=\"_1\" xsi:type=\"VormCommonPrivate:unsignedByte16FixedArrayParam\">"
                                      "<ulValue href=\"#_2\"/></id><id id=\"_2\" xsi:type=\"SOAP-ENC:Array\">" +
                                      child("item", 42) + child("item", 43) + "</id>",
                                  SOAP_OK}),
    messageCaseName);

const std::string kDefaultStatusTarget = "<id id=\"_1\" xsi:type=\"VormCommon:DefaultResponse\">" +
                                         child("iReturnValue", 6) + child("syserrno", 7) + "</id>";

class EmbeddedStatusReading : public ::testing::TestWithParam<MessageCase> {};

// The status pair of a GetTimeResponse is a reference to a DefaultResponse
// that follows as an independent element, or that comes first inside the
// response as a child no field takes (read through the dispatch all the same).
TEST_P(EmbeddedStatusReading, ResolvesTheStatusPair) {
    const VormCommon__GetTimeResponse* r = nullptr;
    EXPECT_EQ(readMessage(
                  GetParam().body,
                  [&](soap* s) {
                      r = soap_in_VormCommon__GetTimeResponse(s, nullptr, nullptr, nullptr);
                      return r != nullptr;
                  },
                  0,
                  [&](soap*) {
                      EXPECT_EQ(r->sResponse.iReturnValue, 6);
                      EXPECT_EQ(r->sResponse.syserrno, 7);
                      EXPECT_EQ(r->ulLowTime, 5u);
                  }),
              GetParam().rc);
}

INSTANTIATE_TEST_SUITE_P(
    References, EmbeddedStatusReading,
    ::testing::Values(MessageCase{"TargetAfterTheResponse",
                                  "<VormCommon:GetTimeResponse><sResponse href=\"#_1\"/><ulLowTime>5</ulLowTime>"
                                  "</VormCommon:GetTimeResponse>" +
                                      kDefaultStatusTarget,
                                  SOAP_OK},
                      MessageCase{"TargetAsAChildBeforeTheReference",
                                  "<VormCommon:GetTimeResponse>" + kDefaultStatusTarget +
                                      "<sResponse href=\"#_1\"/><ulLowTime>5</ulLowTime></VormCommon:GetTimeResponse>",
                                  SOAP_OK}),
    messageCaseName);

class MultiReferenceErrors : public ::testing::TestWithParam<MessageCase> {};

TEST_P(MultiReferenceErrors, FailTheMessage) {
    const MessageCase c = GetParam();
    EXPECT_EQ(readMessage(c.body,
                          [](soap* s) {
                              int type = 0;
                              return dispatch::readElement(s, nullptr, &type) != nullptr;
                          }),
              c.rc);
}

const std::string kPrivateStatus =
    "<id id=\"_1\" xsi:type=\"VormPrivate:Response\">" + child("iReturnValue", 1) + "</id>";

INSTANTIATE_TEST_SUITE_P(
    References, MultiReferenceErrors,
    ::testing::Values(
        MessageCase{"DuplicateIdentifier", kPrivateStatus + kPrivateStatus, SOAP_DUPLICATE_ID},
        MessageCase{"ReferenceWithoutTarget", kUpdateWithSignatureReference, SOAP_MISSING_ID},
        MessageCase{"ReferenceToAnotherType", kPrivateStatus + kUpdateWithSignatureReference, SOAP_HREF},
        MessageCase{"TargetTypedAsAnotherRecord", kUpdateWithSignatureReference + kPrivateStatus, SOAP_TYPE},
        // The fixed array's reader hands the runtime a copy of its id, as every
        // reader does: the runtime writes a duplicate id back into soap->id.
        MessageCase{"FixedArrayDuplicateIdentifier",
                    kPrivateStatus + "<id id=\"_2\" xsi:type=\"VormCommonPrivate:unsignedByte16FixedArrayParam\">" +
                        fixedBytes(16, {42}, "ulValue", " id=\"_1\"") + "</id>",
                    SOAP_DUPLICATE_ID},
        MessageCase{
            "UnknownIndependentElement",
            kUpdateWithSignatureReference + kSignatureTarget + "<id id=\"_3\" xsi:type=\"VormPrivate:Unknown\"/>",
            SOAP_TAG_MISMATCH}),
    messageCaseName);

}  // namespace
}  // namespace kavorm::test::vocabulary
