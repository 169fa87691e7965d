// One read with its Nth allocation failing, for every N up to the number of
// allocations the read makes (and again with every allocation from the Nth
// on failing): each ends in out of memory (10), in the failed connect's -1,
// or exactly as the read without a failure ends; never in a crash or an
// abort, never in a success without the value, and never with a block left
// allocated. The reads run in this process, on its main thread and each as
// the first read of a fresh thread, and in a C host that loaded the library
// with dlopen (allocation_failure_host.c), where what a thread allocates on
// its first use of the library (thread-local storage, the C++ run-time's
// exception state) is allocated late and fails like any other allocation.
#include "support/allocation_shim.h"
#include "support/call_scope.h"
#include "support/fake_module.h"
#include "support/memory_context.h"
#include "support/messages.h"
#include "support/process.h"
#include "targets/read_cases.h"

#include "KavormCommonPrivate.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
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
        // Texts longer than a short string holds in place, and an array whose
        // size, offset and positions are taken apart.
        {"LongTexts",
         withReply(status(0, 0) + byteArray({5}),
                   "<c id=\"_4\" xsi:type=\"xsd:double\">1.25000000000000000000</c>"
                   "<d id=\"_5\" xsi:type=\"xsd:int\">          -0000000000000000000000007</d>"),
         0,
         {5}},
        {"ArrayShape",
         withReply(status(0, 0) + "<sArray xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:unsignedByte[2,2]\" "
                                  "SOAP-ENC:offset=\"[0,1]\"><item>5</item><item SOAP-ENC:position=\"[1,1]\">6</item>"
                                  "</sArray>"),
         0,
         {5, 0, 6}},
        // Attribute names past the bytes the name count holds in place, on
        // an unknown child of the reply: the count's block of names.
        {"LongAttributeNames",
         withReply("<extra " + std::string(1500, 'a') + "1=\"\" " + std::string(1500, 'a') + "2=\"\" " +
                   std::string(1500, 'a') + "3=\"\"/>" + status(0, 0) + byteArray({6})),
         0,
         {6}},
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

// Where the read runs: on the test's own thread, or as the first read of a
// thread started for it.
enum class Thread { Main, Fresh };

void PrintTo(Thread t, std::ostream* os) { *os << (t == Thread::Fresh ? "fresh thread" : "main thread"); }

ReadRun readOnce(const AllocationCase& c, const allocations::Plan& plan, bool armed, Thread thread) {
    ModuleScript script;
    script.reply = c.reply;
    FakeModule module(script);
    const std::string host = c.reply.empty() ? "127.0.0.1:" + std::to_string(closedPort()) : module.host();
    ReadRun run;
    run.value.assign(8, 0xAA);
    StreamCapture capture;
    auto read = [&] {
        if (armed)
            allocations::arm(plan);
        run.rc = kavormcommonprivateGetConfigurationValue(host.c_str(), "ab", reinterpret_cast<char*>(run.value.data()),
                                                          static_cast<int>(run.value.size()));
        if (armed)
            run.tally = allocations::disarm();
    };
    if (thread == Thread::Fresh)
        std::thread(read).join();
    else
        read();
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

std::vector<unsigned char> expectedValue(const AllocationCase& c) {
    std::vector<unsigned char> expected(8, 0xAA);
    for (size_t i = 0; i < c.value.size(); ++i)
        expected[i] = static_cast<unsigned char>(c.value[i]);
    return expected;
}

class AllocationFailure : public ::testing::TestWithParam<std::tuple<AllocationCase, Thread>> {};

TEST_P(AllocationFailure, EveryFailedAllocationEndsTheReadCleanly) {
    const AllocationCase& c = std::get<0>(GetParam());
    const Thread thread = std::get<1>(GetParam());
    readOnce(c, {}, false, thread);  // what the process allocates once (stdio, the resolver) is done before counting
    const ReadRun normal = readOnce(c, {}, true, thread);
    ASSERT_EQ(normal.rc, c.rc) << normal.out;
    ASSERT_EQ(normal.tally.live, 0u) << "the read leaves blocks allocated";
    ASSERT_EQ(normal.value, expectedValue(c));
    ASSERT_GT(normal.tally.count, 0u);

    std::vector<std::string> faults;
    unsigned long outOfMemory = 0;
    for (bool andAfter : {false, true}) {
        for (unsigned long n = 1; n <= normal.tally.count; ++n) {
            const ReadRun run = readOnce(c, {n, andAfter}, true, thread);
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

INSTANTIATE_TEST_SUITE_P(Reads, AllocationFailure,
                         ::testing::Combine(::testing::ValuesIn(allocationCases()),
                                            ::testing::Values(Thread::Main, Thread::Fresh)),
                         [](const ::testing::TestParamInfo<std::tuple<AllocationCase, Thread>>& p) {
                             return std::get<0>(p.param).name +
                                    (std::get<1>(p.param) == Thread::Fresh ? "_FreshThread" : "_MainThread");
                         });

// One line of the C host's results: "<from> <n> <rc> <count> <failed> <live>
// <value in hex>".
struct HostRead {
    int from = 0;
    unsigned long n = 0;
    int rc = 0;
    unsigned long count = 0, failed = 0, live = 0;
    std::string value;
};

std::vector<HostRead> hostReads(const std::string& text) {
    std::vector<HostRead> reads;
    std::istringstream in(text);
    HostRead r;
    while (in >> r.from >> r.n >> r.rc >> r.count >> r.failed >> r.live >> r.value)
        reads.push_back(r);
    return reads;
}

std::string hex(const std::vector<unsigned char>& bytes) {
    std::string text;
    char digits[3];
    for (unsigned char b : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        text += digits;
    }
    return text;
}

class AllocationFailureAfterDlopen : public ::testing::TestWithParam<AllocationCase> {};

TEST_P(AllocationFailureAfterDlopen, EveryFailedAllocationEndsTheReadCleanly) {
    const AllocationCase& c = GetParam();
    const std::filesystem::path dir =
        std::filesystem::path(KAVORM_TEST_WORK_DIR) / ("allocation-" + std::to_string(getpid()) + "-" + c.name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    if (!c.reply.empty())
        std::ofstream(dir / "reply.bin", std::ios::binary) << c.reply;
    ProgramOptions options;
    options.dir = dir;
    const ProgramRun run = runProgram(
        {KAVORM_ALLOCATION_HOST, KAVORM_SHARED_LIBRARY, c.reply.empty() ? "-" : "reply.bin", "results.txt"}, options);
    const std::vector<HostRead> reads = hostReads(readFile(dir / "results.txt"));
    std::filesystem::remove_all(dir);
    ASSERT_EQ(run.exitCode, 0) << "the host did not end normally after " << reads.size() << " reads: " << run.err;

    ASSERT_FALSE(reads.empty());
    const HostRead& normal = reads.front();
    ASSERT_EQ(normal.n, 0u);
    ASSERT_EQ(normal.rc, c.rc);
    ASSERT_EQ(normal.live, 0u) << "the read leaves blocks allocated";
    ASSERT_EQ(normal.value, hex(expectedValue(c)));
    ASSERT_GT(normal.count, 0u);
    ASSERT_EQ(reads.size(), 1 + 2 * normal.count);

    const std::string untouched = hex(std::vector<unsigned char>(8, 0xAA));
    std::vector<std::string> faults;
    unsigned long outOfMemory = 0;
    for (size_t i = 1; i < reads.size(); ++i) {
        const HostRead& r = reads[i];
        std::ostringstream why;
        if (r.failed == 0)
            why << "allocation " << r.n << " was not asked for; ";
        if (r.live != 0)
            why << r.live << " block(s) left allocated; ";
        if (r.rc == 10 && r.value == untouched)
            ++outOfMemory;
        else if (!(r.rc == -1 && r.value == untouched) && !(r.rc == normal.rc && r.value == normal.value))
            why << "rc " << r.rc << ", value " << r.value;
        if (!why.str().empty())
            faults.push_back((r.from ? "from allocation " : "allocation ") + std::to_string(r.n) + ": " + why.str());
    }
    EXPECT_TRUE(faults.empty()) << faults.size() << " of " << reads.size() - 1 << " reads, first: " << faults.front();
    EXPECT_GT(outOfMemory, 0u) << "no failed allocation reached the read's outcome";
}

INSTANTIATE_TEST_SUITE_P(Reads, AllocationFailureAfterDlopen, ::testing::ValuesIn(allocationCases()),
                         [](const ::testing::TestParamInfo<AllocationCase>& p) { return p.param.name; });

// An item that refers to a value elsewhere leaves its slot to the reference's
// resolution. The block of a known size comes from malloc, which fills it
// with a pattern here: a reference that is never resolved leaves 0 in its
// slot, not what the block held.
TEST(AllocatedBlocks, HoldZeroWhereAnItemsReferenceIsNotResolved) {
    std::vector<int> values;
    allocations::Plan fill;
    fill.fill = 0xA5;
    allocations::arm(fill);
    const int rc = readFromMemory("<v" + declarations() +
                                      " xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:unsignedByte[5]\">"
                                      "<item>1</item><item href=\"#_9\"/><item>3</item><item href=\"#_8\"/></v>",
                                  [&](soap* s) {
                                      unsignedByteArray a{nullptr, 0, 0};
                                      if (!soap_in_unsignedByteArray(s, "v", &a, nullptr))
                                          return false;
                                      values.assign(a.__ptr, a.__ptr + a.__size);
                                      return true;
                                  });
    allocations::disarm();
    EXPECT_EQ(rc, SOAP_OK);
    EXPECT_EQ(values, (std::vector<int>{1, 0, 3, 0, 0}));
}

}  // namespace
}  // namespace kavorm::test
