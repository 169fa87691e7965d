// A namespace declaration's binding made by xml::pushBinding leaves the
// context as the runtime's soap_push_namespace does: the binding, the row
// that takes the URI and the row's URI in use, the memory held, and under
// every memory limit the same failure, for the build's table, a call's table
// with its own service URIs, a table of other rows and patterns, and rows
// whose URI in use an earlier declaration set.
#include "service/encoding/namespace_push.h"
#include "service/plugins/reply_memory.h"
#include "support/context_state.h"
#include "support/soap_text.h"

#include "soapH.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kavorm::test {
namespace {

std::string state(struct soap* soap) {
    return "error=" + std::to_string(soap->error) + " held=" + std::to_string(memory::held(soap)) + "\n" +
           bindingsAndRows(soap);
}

struct Declaration {
    std::string prefix;
    std::string uri;
};

// The build's table with other service URIs, as a call given its own
// service URI base has it: the same patterns, other primary URIs.
std::vector<Namespace> callTable() {
    static const std::vector<std::string> uris = {soap_text::serviceUri("VormCommon").replace(0, 4, "https"),
                                                  soap_text::serviceUri("VormCommonPrivate").replace(0, 4, "https"),
                                                  soap_text::serviceUri("VormPrivate").replace(0, 4, "https")};
    std::vector<Namespace> rows;
    size_t service = 0;
    for (const struct Namespace* row = namespaces; row->id; ++row) {
        rows.push_back(*row);
        if (!row->in && service < uris.size())
            rows.back().ns = uris[service++].c_str();
    }
    rows.push_back(Namespace{});
    return rows;
}

// Rows with copies of the build's patterns at other places, a row without a
// primary URI and patterns of their own.
std::vector<Namespace> otherTable() {
    return {{"a", "urn:a", "http://www.w3.org/*/XMLSchema", nullptr},
            {"SOAP-ENV", nullptr, "http://www.w3.org/*/soap-envelope", nullptr},
            {"b", "http://www.w3.org/2001/XMLSchema", nullptr, nullptr},
            {"c", "urn:c", "urn:*:c-d", nullptr},
            {"d", "urn:d", "*", nullptr},
            {nullptr, nullptr, nullptr, nullptr}};
}

enum class Table { Build, Call, Other };

// A context with the table and memory limit (0: the default), at level 1.
struct Context {
    struct soap soap;
    std::vector<Namespace> rows;
    Context(Table table, size_t limit) {
        soap_init(&soap);
        if (table == Table::Call)
            rows = callTable();
        if (table == Table::Other)
            rows = otherTable();
        if (!rows.empty())
            soap_set_namespaces(&soap, rows.data());
        memory::install(&soap, limit ? limit : memory::kDefaultLimit);
        soap_begin(&soap);
        soap_set_local_namespaces(&soap);
        soap.level = 1;
    }
    ~Context() {
        soap_destroy(&soap);
        soap_end(&soap);
        soap_done(&soap);
    }
};

// The state after each declaration, pushed in turn, one level deeper each.
std::vector<std::string> push(Table table, const std::vector<Declaration>& declarations, bool ours, size_t limit = 0) {
    Context c(table, limit);
    std::vector<std::string> states{state(&c.soap)};
    for (const Declaration& d : declarations) {
        const struct soap_nlist* np = ours ? xml::pushBinding(&c.soap, d.prefix.c_str(), d.uri.c_str())
                                           : soap_push_namespace(&c.soap, d.prefix.c_str(), d.uri.c_str());
        states.push_back((np ? "bound " : "failed ") + state(&c.soap));
        if (!np)
            break;
        ++c.soap.level;
    }
    return states;
}

struct Sequence {
    const char* name;
    std::vector<Declaration> declarations;
};

std::vector<Sequence> sequences() {
    using soap_text::kSoap11Enc;
    using soap_text::kSoap11Env;
    using soap_text::kSoap12Env;
    const std::string service = soap_text::serviceUri("VormCommonPrivate");
    return {
        {"TheUsualDeclarations",
         {{"SOAP-ENV", kSoap11Env},
          {"SOAP-ENC", kSoap11Enc},
          {"xsi", soap_text::kXsi},
          {"xsd", soap_text::kXsd},
          {"VormCommonPrivate", service}}},
        {"EveryPrimaryUriLastFirst",
         {{"p7", soap_text::serviceUri("VormPrivate")},
          {"p6", service},
          {"p5", soap_text::serviceUri("VormCommon")},
          {"p4", soap_text::kXsd},
          {"p3", soap_text::kXsi},
          {"p2", kSoap11Enc},
          {"", kSoap11Env}}},
        {"PatternUrisThenPrimaryUris",
         {{"env", kSoap12Env},
          {"enc", "http://www.w3.org/2003/05/soap-encoding"},
          {"env2", kSoap12Env},
          {"env3", "http://www.w3.org/2099/05/soap-envelope"},
          {"env4", kSoap11Env},
          {"i", "HTTP://WWW.W3.ORG/1999/XMLSCHEMA-INSTANCE"},
          {"s", "http://www.w3.org/1999/XMLSchema"},
          {"s2", "http://www.w3.org/2001/XMLSchema"}}},
        {"UrisNoRowTakes",
         {{"a", "urn:a"},
          {"", ""},
          {"q", "http://www.w3.org/2001/XMLSchema\"x"},
          {"r", "http://schemas.xmlsoap.org/soap/envelope"},
          {"l", std::string(300, 'u')},
          {"c", "urn:x:c-d"},
          {"c2", "urn:x:c_d"}}},
        {"AServiceUriOfTheBuild", {{"p", service}, {"p", service + "x"}, {"xsd", soap_text::kXsd}}},
    };
}

class NamespacePush : public ::testing::TestWithParam<Table> {};

TEST_P(NamespacePush, BindsAsTheRuntime) {
    for (const Sequence& s : sequences()) {
        EXPECT_EQ(push(GetParam(), s.declarations, true), push(GetParam(), s.declarations, false)) << s.name;
    }
}

// Every allocation of the pushes fails in turn, the URI in use's copy among
// them: the same failure, or the same binding without the row's copy.
TEST_P(NamespacePush, FailsAsTheRuntimeUnderEveryMemoryLimit) {
    for (const Sequence& s : sequences()) {
        Context fresh(GetParam(), 0);
        const size_t before = memory::held(&fresh.soap);
        const size_t after = push(GetParam(), s.declarations, false).size();
        ASSERT_EQ(after, s.declarations.size() + 1) << s.name;
        for (size_t limit = before; limit < before + 2000; ++limit) {
            ASSERT_EQ(push(GetParam(), s.declarations, true, limit), push(GetParam(), s.declarations, false, limit))
                << s.name << ", limit " << limit;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Tables, NamespacePush, ::testing::Values(Table::Build, Table::Call, Table::Other),
                         [](const ::testing::TestParamInfo<Table>& i) {
                             switch (i.param) {
                             case Table::Build: return std::string("BuildTable");
                             case Table::Call: return std::string("CallTable");
                             case Table::Other: return std::string("OtherTable");
                             }
                             return std::string();
                         });

}  // namespace
}  // namespace kavorm::test
