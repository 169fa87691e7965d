// The worked example of docs/wire.md is what the library does: its request
// is the bytes the library sends for the page's call, and its reply, sent by
// the fake module, gives the value the page shows.
#include "support/fake_module.h"
#include "targets/read_target.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>

namespace kavorm::test {
namespace {

const std::string kPage = std::string(KAVORM_SOURCE_DIR) + "/docs/wire.md";
const std::string kDefaultBase = "http://www.kavorm.invalid/";

// A page that cannot be opened gives an empty string, which the test asserts against.
std::string pageText() {
    std::ifstream in(kPage, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines of the fenced block after "<!-- wire: <name> -->".
std::vector<std::string> blockLines(const std::string& page, const std::string& name) {
    // A missing marker, a missing fence and an unclosed block all give no lines, so callers need
    // to check only for emptiness.
    std::vector<std::string> lines;
    const size_t marker = page.find("<!-- wire: " + name + " -->");
    if (marker == std::string::npos)
        return lines;
    size_t at = page.find("```", marker);
    if (at == std::string::npos)
        return lines;
    // Skips the rest of the opening fence's line, such as a language name after the backticks.
    at = page.find('\n', at) + 1;
    for (;;) {
        const size_t end = page.find('\n', at);
        // The block never closes: the lines gathered so far are dropped, or the rest of the page
        // would pass for the message.
        if (end == std::string::npos)
            return {};
        std::string line = page.substr(at, end - at);
        if (line.rfind("```", 0) == 0)
            return lines;
        lines.push_back(line);
        at = end + 1;
    }
}

// A message of the page: its lines joined without line breaks, notes after
// "  ←" dropped, "↵" the line feed, the default service URI base replaced by
// the build's.
std::string message(const std::string& page, const std::string& name) {
    std::string bytes;
    for (std::string line : blockLines(page, name)) {
        // The note has to go first: in "abc↵  ← note" the line feed sign is last only once the
        // note is cut off, and the next step looks for it only at the end.
        const size_t note = line.find("  \u2190");
        if (note != std::string::npos)
            line.erase(note);
        const std::string feed = "\u21b5";
        // The sign is several bytes long in UTF-8, hence the comparison by feed.size(). The length
        // test comes first because the subtraction would wrap around on a shorter line.
        if (line.size() >= feed.size() && line.compare(line.size() - feed.size(), feed.size(), feed) == 0)
            line.replace(line.size() - feed.size(), feed.size(), "\n");
        // A line without "↵" runs straight into the next one, so the page can break a long line
        // without changing the message.
        bytes += line;
    }
    const std::string base = KAVORM_SERVICE_URI_BASE;
    // The search resumes behind the inserted base. Starting again at the same place would never
    // end when the build's base is the default one or begins with it.
    for (size_t at = bytes.find(kDefaultBase); at != std::string::npos; at = bytes.find(kDefaultBase, at + base.size()))
        bytes.replace(at, kDefaultBase.size(), base);
    return bytes;
}

// The items of the reply's value array, as bytes.
std::vector<unsigned char> valueItems(const std::string& reply) {
    std::vector<unsigned char> bytes;
    // Starting at the array keeps items that stand earlier in the reply out of the value. From
    // there, "<item>72</item><item>105</item>" gives the bytes 72 and 105.
    const size_t array = reply.find("<sArray");
    static const std::regex kItem("<item>([0-9]+)</item>");
    for (auto it = std::sregex_iterator(reply.begin() + static_cast<long>(array), reply.end(), kItem);
         it != std::sregex_iterator(); ++it)
        bytes.push_back(static_cast<unsigned char>(std::stoi((*it)[1])));
    return bytes;
}

class WireExample : public ::testing::TestWithParam<std::string> {};

TEST_P(WireExample, IsTheLibrarysRequestAndReadOfTheReply) {
    ReadTarget* target = readTarget(GetParam());
    // A target that this run lacks is skipped, so the suite also passes without the Windows build.
    if (!target)
        GTEST_SKIP() << GetParam() << " target not configured for this run";
    const std::string page = pageText();
    ASSERT_FALSE(page.empty()) << kPage;

    const std::vector<std::string> callLines = blockLines(page, "call");
    std::smatch call;
    std::string callText;
    for (const std::string& line : callLines)
        callText += line + "\n";
    // Group 1 is the key and group 2 the buffer size; the host is matched but not captured, as the
    // fake module's address takes its place. The "re" delimiter is needed because the pattern
    // itself contains )", which would end a plain raw string.
    static const std::regex kCall(
        R"re(kavormcommonprivateGetConfigurationValue\("[^"]*", "([^"]*)", value, ([0-9]+)\))re");
    ASSERT_TRUE(std::regex_search(callText, call, kCall)) << callText;

    const std::string request = message(page, "request");
    const std::string reply = message(page, "reply");
    // An empty text means the page lacks the block; stopping here reports that instead of a
    // confusing mismatch later.
    ASSERT_FALSE(request.empty());
    ASSERT_FALSE(reply.empty());
    const std::vector<unsigned char> value = valueItems(reply);
    ASSERT_FALSE(value.empty());

    ModuleScript script;
    script.reply = reply;
    FakeModule module(script);
    ReadCall read;
    read.host = module.host();
    read.key = call[1].str();
    read.valueSize = std::stoi(call[2]);
    ReadOutcome outcome = target->read(read);

    EXPECT_EQ(module.received(), request);
    EXPECT_EQ(outcome.rc, 0);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "");
    // The copy below writes value.size() bytes into a vector of the outcome's size, so a longer
    // value must stop the test here.
    ASSERT_LE(value.size(), outcome.value.size());
    // Starts from the fill byte to check the untouched rest as well: with a value of 3 bytes in a
    // buffer of 8, the last 5 must still hold the fill.
    std::vector<unsigned char> expected(outcome.value.size(), read.fill);
    std::copy(value.begin(), value.end(), expected.begin());
    EXPECT_EQ(outcome.value, expected);
}

// The parameter is both the name given to readTarget and the test's suffix, so it may hold only
// characters that GoogleTest allows in test names.
INSTANTIATE_TEST_SUITE_P(Targets, WireExample, ::testing::Values("InProcess", "Wine"),
                         [](const auto& p) { return p.param; });

}  // namespace
}  // namespace kavorm::test
