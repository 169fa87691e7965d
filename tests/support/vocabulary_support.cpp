/*
 * Carries elements through the dispatch in memory, in both directions: text is wrapped in an
 * envelope and parsed on a local gSOAP context, a callback looks at the record while that context
 * still owns it, and a record is written back to text. The round trip chains the two directions
 * and compares the result with the expected text. Schema tables meet in one shared list of row
 * pointers.
 */
#include "support/vocabulary_support.h"

#include "service/exchange/envelope.h"
#include "service/vocabulary/dispatch.h"

#include <cstring>
#include <sstream>

namespace kavorm::test::vocabulary {

std::string message(const std::string& body) { return soap_text::envelope(allDeclarations(), soap_text::body(body)); }

int readMessage(const std::string& body, const std::function<bool(struct soap*)>& read, soap_mode mode,
                const std::function<void(struct soap*)>& after) {
    std::istringstream in(message(body));
    struct soap soap;
    soap_set_imode(&soap, mode);
    // The context only borrows the stream, so `in` is declared before it and outlives it.
    soap.is = &in;
    soap_begin(&soap);
    int rc = SOAP_OK;
    // Each step returns nonzero on failure, so the chain stops at the first error. A read that
    // fails without setting soap.error becomes -100, which keeps it from looking like SOAP_OK.
    if (soap_begin_recv(&soap) || envelope::beginIn(&soap) || envelope::headerIn(&soap) || envelope::bodyBeginIn(&soap))
        rc = soap.error;
    else if (!read(&soap))
        rc = soap.error ? soap.error : -100;
    else if (dispatch::readIndependentElements(&soap) || envelope::endIn(&soap))
        rc = soap.error;
    else if (after)
        after(&soap);
    soap_destroy(&soap);
    soap_end(&soap);
    return rc;
}

std::string writeThroughDispatch(const void* record, int typeId, const char* tag) {
    return writeToMemory([&](soap* s) { soap_markelement(s, record, typeId); },
                         [&](soap* s) { return soap_putelement(s, record, tag, -1, typeId); });
}

namespace {

// Reads `element` through the dispatch and writes the record back under `tag`.
std::string readAndWriteBack(const std::string& element, int expectedType, const char* tag) {
    std::string written;
    int rc = readMessage(element, [&](soap* s) {
        int type = 0;
        void* record = dispatch::readElement(s, nullptr, &type);
        if (!record)
            return false;
        EXPECT_EQ(type, expectedType);
        // Written inside the callback because readMessage frees the record before it returns.
        written = writeThroughDispatch(record, type, tag);
        return true;
    });
    EXPECT_EQ(rc, SOAP_OK);
    return written;
}

}  // namespace

void expectRoundTrip(const ElementRow& row) {
    const std::string q = row.qname;
    const std::string typed = "<" + q + " xsi:type=\"" + q + "\">" + row.children + "</" + q + ">";
    EXPECT_EQ(readAndWriteBack("<" + q + ">" + row.children + "</" + q + ">", row.typeId, row.qname), typed);
    EXPECT_EQ(readAndWriteBack("<id id=\"_9\" xsi:type=\"" + q + "\">" + row.children + "</id>", row.typeId, row.qname),
              typed);
}

void expectRead(const ReadCase& c) {
    bool checked = false;
    int rc = readMessage(
        c.body,
        [&](soap* s) {
            int type = 0;
            void* record = dispatch::readElement(s, nullptr, &type);
            if (record && c.check) {
                c.check(record, type);
                checked = true;
            }
            return record != nullptr;
        },
        c.strict ? SOAP_XML_STRICT : 0);
    EXPECT_EQ(rc, c.rc);
    if (c.rc == SOAP_OK && c.check) {
        EXPECT_TRUE(checked);
    }
}

namespace {

std::vector<const ElementRow*>& rowRegistry() {
    // A function-local static exists at the first registration, even when that comes from another
    // source file's static initializer.
    static std::vector<const ElementRow*> rows;
    return rows;
}

}  // namespace

bool registerRows(const ElementRow* rows, size_t count) {
    // Only addresses are kept, so the table must outlive the registry's readers.
    for (size_t i = 0; i < count; ++i)
        rowRegistry().push_back(&rows[i]);
    return true;
}

const std::vector<const ElementRow*>& registeredRows() { return rowRegistry(); }

std::string rowName(const ::testing::TestParamInfo<ElementRow>& info) {
    // gtest refuses a colon in a test name, so "ns:Name" becomes "Name".
    const char* colon = std::strchr(info.param.qname, ':');
    return colon ? colon + 1 : info.param.qname;
}

}  // namespace kavorm::test::vocabulary
