// One version everywhere: the header's macros, kavorm-get --version, the
// Python package and the man pages all give the build's project version.
#include "KavormCommonPrivate.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace kavorm::test {
namespace {

const std::string kProjectVersion = KAVORM_PROJECT_VERSION;
const std::string kSourceDir = KAVORM_SOURCE_DIR;

// A pattern that is not found ends the whole test through ASSERT, so the checks after it do not
// run, while a differing version only records a failure and lets the rest go on.
TEST(Version, IsTheProjectVersionEverywhere) {
    EXPECT_EQ(std::to_string(KAVORM_VERSION_MAJOR) + "." + std::to_string(KAVORM_VERSION_MINOR) + "." +
                  std::to_string(KAVORM_VERSION_PATCH),
              kProjectVersion);
    EXPECT_EQ(std::string(KAVORM_VERSION_STRING), kProjectVersion);

    ProgramRun get = runProgram(KAVORM_GET_PROGRAM, {"--version"});
    EXPECT_EQ(get.out, "kavorm-get " + kProjectVersion + "\n");
    ProgramRun call = runProgram(KAVORM_CALL_PROGRAM, {"--version"});
    EXPECT_EQ(call.out, "kavorm-call " + kProjectVersion + "\n");

    std::smatch match;
    // The match results point into this string, so it has to be a named object that outlives the
    // reads of match.
    const std::string python = readFile(kSourceDir + "/python/kavorm/__init__.py");
    // The newline on both sides makes the assignment fill a whole line by itself.
    ASSERT_TRUE(std::regex_search(python, match, std::regex("\n__version__ = \"([^\"]*)\"\n")));
    EXPECT_EQ(match[1].str(), kProjectVersion);

    for (const char* page :
         {"kavorm-get.1", "kavorm-call.1", "kavorm-module-simulator.1", "kavormcommonprivateGetConfigurationValue.3"}) {
        SCOPED_TRACE(page);
        const std::string text = readFile(kSourceDir + "/docs/man/" + page);
        // Excluding the newline keeps the search on the .TH line, and the capture then runs up to
        // the closing quote.
        ASSERT_TRUE(std::regex_search(text, match, std::regex("^\\.TH [^\n]*\"KavormCommonPrivate ([^\"]*)\"")));
        EXPECT_EQ(match[1].str(), kProjectVersion);
    }
}

}  // namespace
}  // namespace kavorm::test
