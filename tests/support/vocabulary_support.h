// Helpers of the vocabulary tests: the text of children as the writers
// produce them, whole messages read in memory, and the round trip of one
// element through the element dispatch.
#pragma once

#include "support/memory_context.h"
#include "support/soap_text.h"
#include "support/vocabulary_records.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kavorm::test::vocabulary {

const std::string kServiceBase = KAVORM_SERVICE_URI_BASE;

// "<name>text</name>", the form of every number and base64 child.
inline std::string child(const std::string& name, const std::string& text) { return soap_text::element(name, text); }

inline std::string child(const std::string& name, long long value) { return child(name, std::to_string(value)); }

// An embedded status record ("sResponse" unless told otherwise).
inline std::string statusPair(int returnValue, int syserrno, const std::string& name = "sResponse") {
    return soap_text::status(name, returnValue, syserrno);
}

// A SOAP-encoded byte array as written: offset "[0]" and one item per byte.
inline std::string encodedBytes(const std::string& name, const std::vector<int>& bytes) {
    return soap_text::byteArray(name, bytes, true);
}

// A fixed array of `size` bytes as written: all items, `bytes` first, then
// zeros; `attributes` go before the array's own.
inline std::string fixedBytes(size_t size, const std::vector<int>& bytes, const std::string& name = "ulValue",
                              const std::string& attributes = "") {
    return soap_text::fixedByteArray(name, size, bytes, attributes);
}

// Namespace declarations of all seven prefixes of the namespace table.
inline std::string allDeclarations() { return soap_text::declarations() + soap_text::serviceDeclarations(); }

// The XML declaration and a SOAP 1.1 envelope declaring all seven prefixes
// around a Body holding `body`.
std::string message(const std::string& body);

// Reads message(body): the envelope, `read` for what comes first in the
// Body, then the independent elements and the end of the message, where open
// references are resolved; `after` (may be empty) then looks at the context.
// Returns 0 or the first error.
int readMessage(const std::string& body, const std::function<bool(struct soap*)>& read, soap_mode mode = 0,
                const std::function<void(struct soap*)>& after = {});

// A named message text and the status reading it gives.
struct MessageCase {
    const char* name;
    std::string body;
    int rc;
};

inline void PrintTo(const MessageCase& c, std::ostream* os) { *os << c.name; }

inline std::string messageCaseName(const ::testing::TestParamInfo<MessageCase>& info) { return info.param.name; }

// One read case: the Body's first element, read through the element
// dispatch (with or without strict validation), gives `rc`; on success
// `check` inspects the record read.
struct ReadCase {
    const char* name;
    std::string body;
    bool strict;
    int rc;
    std::function<void(const void* record, int type)> check;
};

inline void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

inline std::string caseName(const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; }

// Runs the read case; the record is inspected while the context still holds it.
void expectRead(const ReadCase& c);

// Writes `record` of type `typeId` through the element dispatch, under the
// element name `tag`, after the mark step.
std::string writeThroughDispatch(const void* record, int typeId, const char* tag);

// One element of a schema table: the record of the vocabulary list (its
// qualified name, its type in the dispatch), and its children as written,
// every field holding a value other than its default.
struct ElementRow {
    ElementRow(const Record& record, std::string written)
        : qname(record.qname), typeId(record.typeId), children(std::move(written)) {}
    const char* qname;
    int typeId;
    std::string children;
};

// Registers a schema table (returns true), so that one test can check that
// every record of the list has exactly one row.
bool registerRows(const ElementRow* rows, size_t count);
template <size_t N>
bool registerRows(const ElementRow (&rows)[N]) {
    return registerRows(rows, N);
}

// Every row registered so far.
const std::vector<const ElementRow*>& registeredRows();

inline void PrintTo(const ElementRow& row, std::ostream* os) { *os << row.qname; }

// Checks one row: the element read by its name through the dispatch becomes
// a record of the row's type, which the dispatch writes back with the
// qualified name as xsi:type and the same children; that form, read again by
// its xsi:type under another element name, gives the same record again.
void expectRoundTrip(const ElementRow& row);

// The name of a gtest parameter: the element's local name.
std::string rowName(const ::testing::TestParamInfo<ElementRow>& info);

}  // namespace kavorm::test::vocabulary
