// One read with its Nth allocation failing, for every N up to the number of
// allocations the read makes (and again with every allocation from the Nth
// on failing): each ends in out of memory (10), in the failed connect's -1,
// or exactly as the read without a failure ends; never in a crash, never in
// a success without the value, and never with a block left allocated.
#include "allocation_shim.h"
#include "call_scope.h"
#include "fake_module.h"
#include "messages.h"
#include "read_cases.h"

#include "KavormCommonPrivate.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace kavorm::test {
namespace {

struct AllocationCase {
    std::string name;
    std::string reply;  // "" : nothing listens (the connect fails)
    int rc;
    std::vector<int> value;  // copied on success
};

void PrintTo(const AllocationCase& c, std::ostream* os) { *os << c.name; }

std::string withReply(const std::string& children, const std::string& after = "") {
    return bodyAround(replyElement(children) + after);
}

const std::vector<AllocationCase>& allocationCases() {
    // clang-format off
    static const std::vector<AllocationCase> cases = {
        {"BareReply", reply(0, 0, {49, 50, 0}), 0, {49, 50, 0}},
        {"HttpReply", http("HTTP/1.1 200 OK", "Connection: keep-alive\r\n", reply(0, 0, {7})), 0, {7}},
        {"ItemsWithoutSize",
         withReply(status(0, 0) + "<sArray>" + items({1, 2, 3, 4, 5, 6, 7, 8, 9}) + "</sArray>"),
         0,
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"ArrayByReference",
         withReply(status(0, 0) + "<sArray href=\"#_1\"/>",
                   "<id id=\"_1\" xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:unsignedByte[2]\">" +
                       items({4, 2}) + "</id>"),
         0,
         {4, 2}},
        {"IndependentValues",
         withReply(status(0, 0) + byteArray({3}),
                   "<a id=\"_2\" xsi:type=\"xsd:base64Binary\">AAECAwQFBgcICQ==</a>"
                   "<b id=\"_3\" xsi:type=\"xsd:string\">text</b><c id=\"_4\" xsi:type=\"xsd:double\">1.5</c>"),
         0,
         {3}},
        {"FaultWithDetail",
         bodyAround("<SOAP-ENV:Fault><faultcode>SOAP-ENV:Server</faultcode><faultstring>busy</faultstring>"
                    "<detail><VormCommonPrivate:Response><iReturnValue>1</iReturnValue></VormCommonPrivate:Response>"
                    "</detail></SOAP-ENV:Fault>"),
         -8,
         {}},
        {"ConnectRefused", "", -1, {}},
    };
    // clang-format on
    return cases;
}

struct ReadRun {
    int rc = 0;
    std::string out, err;
    std::vector<unsigned char> value;
    allocations::Tally tally;
};

ReadRun readOnce(const AllocationCase& c, const allocations::Plan& plan, bool armed) {
    ModuleScript script;
    script.reply = c.reply;
    FakeModule module(script);
    const std::string host = c.reply.empty() ? "127.0.0.1:" + std::to_string(closedPort()) : module.host();
    ReadRun run;
    run.value.assign(8, 0xAA);
    StreamCapture capture;
    if (armed)
        allocations::arm(plan);
    run.rc = kavormcommonprivateGetConfigurationValue(host.c_str(), "ab", reinterpret_cast<char*>(run.value.data()),
                                                      static_cast<int>(run.value.size()));
    if (armed)
        run.tally = allocations::disarm();
    capture.stop(run.out, run.err);
    return run;
}

// What the read made of a failed allocation, or "" when that is allowed.
std::string judge(const AllocationCase& c, const ReadRun& normal, const ReadRun& run) {
    const std::vector<unsigned char> untouched(8, 0xAA);
    std::ostringstream why;
    if (run.tally.live != 0)
        why << run.tally.live << " block(s) left allocated; ";
    bool outOfMemory = run.rc == 10 && run.out == callError(20) && run.err.empty() && run.value == untouched;
    bool failedConnect =
        run.rc == -1 && run.out == "connection impossible\n" && !run.err.empty() && run.value == untouched;
    bool asWithoutFailure =
        run.rc == normal.rc && run.out == normal.out && run.err == normal.err && run.value == normal.value;
    if (!outOfMemory && !failedConnect && !asWithoutFailure)
        why << "rc " << run.rc << ", out \"" << run.out << "\", err \"" << run.err << "\"";
    (void)c;
    return why.str();
}

class AllocationFailure : public ::testing::TestWithParam<AllocationCase> {};

TEST_P(AllocationFailure, EveryFailedAllocationEndsTheReadCleanly) {
    const AllocationCase& c = GetParam();
    readOnce(c, {}, false);  // what the process allocates once (stdio, the resolver) is done before counting
    const ReadRun normal = readOnce(c, {}, true);
    ASSERT_EQ(normal.rc, c.rc) << normal.out;
    ASSERT_EQ(normal.tally.live, 0u) << "the read leaves blocks allocated";
    std::vector<unsigned char> expected(8, 0xAA);
    for (size_t i = 0; i < c.value.size(); ++i)
        expected[i] = static_cast<unsigned char>(c.value[i]);
    ASSERT_EQ(normal.value, expected);
    ASSERT_GT(normal.tally.count, 0u);

    std::vector<std::string> faults;
    unsigned long outOfMemory = 0;
    for (bool andAfter : {false, true}) {
        for (unsigned long n = 1; n <= normal.tally.count; ++n) {
            const ReadRun run = readOnce(c, {n, andAfter}, true);
            ASSERT_EQ(run.tally.failed > 0, true) << "allocation " << n << " was not asked for";
            if (run.rc == 10)
                ++outOfMemory;
            std::string why = judge(c, normal, run);
            if (!why.empty())
                faults.push_back((andAfter ? "from allocation " : "allocation ") + std::to_string(n) + ": " + why);
        }
    }
    EXPECT_TRUE(faults.empty()) << faults.size() << " of " << 2 * normal.tally.count
                                << " runs, first: " << faults.front();
    EXPECT_GT(outOfMemory, 0u) << "no failed allocation reached the read's outcome";
}

INSTANTIATE_TEST_SUITE_P(Reads, AllocationFailure, ::testing::ValuesIn(allocationCases()),
                         [](const ::testing::TestParamInfo<AllocationCase>& p) { return p.param.name; });

}  // namespace
}  // namespace kavorm::test
