// The schema tables against the vocabulary list: every record of the list
// has exactly one round-trip row, under the list's own name and type, so a
// record added to the list without a row, or a row left for a record that
// is gone, fails here.
#include "support/vocabulary_support.h"

#include <cstring>
#include <iterator>

namespace kavorm::test::vocabulary {
namespace {

TEST(VocabularyList, EveryRecordHasExactlyOneRoundTripRow) {
    for (const Record& record : records::kAll) {
        int rows = 0;
        for (const ElementRow* row : registeredRows())
            rows += row->typeId == record.typeId && std::strcmp(row->qname, record.qname) == 0;
        EXPECT_EQ(rows, 1) << record.qname;
    }
    EXPECT_EQ(registeredRows().size(), std::size(records::kAll));
}

}  // namespace
}  // namespace kavorm::test::vocabulary
