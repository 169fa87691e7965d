// The direct readings (start tags read straight from the receive buffer,
// plain item runs, the attribute-name count's runs and blocks) against the
// runtime's own reading and the count's byte loop, on unusual replies: the
// replies of the shared table and the fuzz seeds with markup inserted where
// it meets those readings (blanks and instructions before a tag, attributes
// of every kind the runtime derives from, declarations, references, items
// of other forms, stray quotes and brackets). Each reads alike, received at
// once, in small pieces and under memory limits: the same return code,
// output, diagnostics and value.
#include "service/encoding/item_runs.h"
#include "service/encoding/start_tag_reading.h"
#include "service/scanners/quiet_blocks.h"
#include "support/reply_texts.h"
#include "targets/memory_read.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

namespace kavorm::test {
namespace {

// What is inserted, one to three at a time.
const char* const kInserted[] = {
    " ",
    "\r\n",
    "\t",
    "<?pi x?>",
    "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>",
    "<!-- c -->",
    " x=\"1\"",
    " y='a\"b'",
    " id=\"i\"",
    " href=\"#i\"",
    " ref=\"i\"",
    " xsi:nil=\"true\"",
    " xsi:type=\"xsd:int\"",
    " xmlns:p=\"urn:p\"",
    " xmlns=\"\"",
    " xmlns:SOAP-ENC=\"http://www.w3.org/2003/05/soap-encoding\"",
    " SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"",
    " SOAP-ENC:arrayType=\"xsd:unsignedByte[3]\"",
    " SOAP-ENC:offset=\"[1]\"",
    " a:b=\"c\"",
    "&amp;",
    "<item>1</item>",
    "<item>300</item>",
    "<item> 7 </item>",
    "\xc3\xa9",
    "\"",
    "'",
    "/",
    ">",
    "<",
    "=",
};

// The direct readings off: the runtime reads every start tag, the general
// reader every item, the count goes byte by byte.
ReadOutcome readWithoutDirectPaths(const ModuleScript& script, const ReadCall& call) {
    const markup::Scan scan = markup::scanInUse();
    xml::useDirectStarts(false);
    items::enablePlainRuns(false);
    markup::useScan(markup::Scan::ByteLoop);
    ReadOutcome outcome = readFromBytes(script, call);
    markup::useScan(scan);
    items::enablePlainRuns(true);
    xml::useDirectStarts(true);
    return outcome;
}

struct LimitUnset {
    ~LimitUnset() { unsetenv("KAVORM_MAX_REPLY_BYTES"); }
};

TEST(DirectPaths, ReadUnusualRepliesAsTheRuntime) {
    ReadCall call;
    call.key = "ab";
    call.fill = 0xAA;
    call.stackBytes = kReadStackBudget;
    LimitUnset unset;
    std::mt19937 random(16);
    const size_t itemsBefore = items::plainItemsRead();
    size_t accepted = 0, refused = 0;
    for (const auto& [name, text] : repliesAndSeeds()) {
        for (int m = 0; m < 10; ++m) {
            std::string t = text;
            const int inserts = 1 + static_cast<int>(random() % 3);
            for (int i = 0; i < inserts && !t.empty(); ++i) {
                size_t at = random() % t.size();
                // Mostly at a tag's edge or after a blank inside one.
                const size_t edge = t.find_first_of("<> ", at);
                if (edge != std::string::npos && random() % 2)
                    at = edge + random() % 2;
                t.insert(at, kInserted[random() % std::size(kInserted)]);
            }
            // At once, in pieces of 7 bytes, and under two memory limits.
            for (size_t way = 0; way < 4; ++way) {
                ModuleScript script;
                script.reply = t;
                script.pieceSize = way == 1 ? 7 : 0;
                if (way >= 2)
                    setenv("KAVORM_MAX_REPLY_BYTES",
                           std::to_string((way == 2 ? 3000 : 12000) + random() % 2000).c_str(), 1);
                else
                    unsetenv("KAVORM_MAX_REPLY_BYTES");
                const ReadOutcome direct = readFromBytes(script, call);
                const ReadOutcome runtime = readWithoutDirectPaths(script, call);
                ASSERT_EQ(direct.rc, runtime.rc) << name << ", way " << way << ":\n" << t;
                ASSERT_EQ(direct.out, runtime.out) << name << ", way " << way << ":\n" << t;
                ASSERT_EQ(direct.err, runtime.err) << name << ", way " << way << ":\n" << t;
                ASSERT_EQ(direct.value, runtime.value) << name << ", way " << way << ":\n" << t;
                ++(direct.rc == 0 ? accepted : refused);
            }
        }
    }
    // The replies reach both ends, and the runs read items among them.
    EXPECT_GT(accepted, 0u);
    EXPECT_GT(refused, 0u);
    EXPECT_GT(items::plainItemsRead(), itemsBefore);
}

}  // namespace
}  // namespace kavorm::test
