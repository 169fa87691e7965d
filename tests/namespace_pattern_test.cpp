// The namespace rows' patterns match as the runtime's soap_tag_cmp matches
// them, for the table's URIs and patterns and for random texts over an
// alphabet that meets every rule (a run, any one character, letter case, the
// double quote that ends a text).
#include "service/plugins/start_tags.h"

#include "soapH.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kavorm::test {
namespace {

// Whether they match; a failure when the two matchers differ.
bool expectAlike(const std::string& uri, const std::string& pattern) {
    const bool runtime = soap_tag_cmp(uri.c_str(), pattern.c_str()) == 0;
    EXPECT_EQ(starts::patternMatches(uri.c_str(), pattern.c_str()), runtime)
        << "\"" << uri << "\" against \"" << pattern << "\"";
    return runtime;
}

TEST(NamespacePattern, MatchesAsTheRuntimeForTheTablesUris) {
    std::vector<std::string> patterns, uris;
    for (const struct Namespace* row = namespaces; row->id; ++row) {
        if (row->in)
            patterns.push_back(row->in);
        if (row->ns)
            uris.push_back(row->ns);
    }
    ASSERT_FALSE(patterns.empty());
    for (const char* uri :
         {"http://www.w3.org/2003/05/soap-envelope", "HTTP://WWW.W3.ORG/2003/05/SOAP-ENVELOPE",
          "http://www.w3.org//soap-envelope", "http://www.w3.org/soap-envelope",
          "http://www.w3.org/2003/05/soap_envelope", "http://www.w3.org/1999/XMLSchema",
          "http://www.w3.org/1999/XMLSchema-instance", "http://www.w3.org/2001/XMLSchema\"x",
          "http://www.w3.org/x/soap-envelopes", "http://www.w3.org/", "", "\"", "http://www.w3.org/a\"/soap-envelope"})
        uris.push_back(uri);
    int matches = 0;
    for (const std::string& pattern : patterns)
        for (const std::string& uri : uris)
            matches += expectAlike(uri, pattern);
    EXPECT_GE(matches, 8);  // the table's own URIs, the case variants, the later versions
}

TEST(NamespacePattern, MatchesAsTheRuntimeForRandomTexts) {
    std::mt19937 random(16);
    const std::string alphabet = "aAbB-*\"/z";
    auto text = [&](size_t most) {
        std::string t(random() % (most + 1), ' ');
        for (char& c : t)
            c = alphabet[random() % alphabet.size()];
        return t;
    };
    int matches = 0;
    for (int i = 0; i < 200000; ++i) {
        std::string pattern = text(6);
        std::string uri = text(8);
        matches += expectAlike(uri, pattern);
        if (HasFailure())
            return;
    }
    EXPECT_GT(matches, 2000);
}

}  // namespace
}  // namespace kavorm::test
