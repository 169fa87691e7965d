// The two targets read every reply alike: each reply of the shared table,
// each seed of the fuzz targets and each of their past findings is read by
// the library in this process and by the 32-bit DLL under Wine, each against
// a fake module of its own, and both must give the same return code, the
// same standard output and standard error, the same buffer, and send the
// same request. Where the table says what a reply gives, the read tests
// check it; here the seeds and findings, which say nothing of the outcome,
// are held to one outcome on both targets.
//
// The Wine side makes a batch of reads in one host program, so that the
// hundreds of inputs start Wine a few times only.
#include "dispatch_envelope.h"
#include "support/fake_module.h"
#include "support/messages.h"
#include "targets/read_cases.h"
#include "targets/read_target.h"
#include "reply_generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kavorm::test {
namespace {

namespace fs = std::filesystem;

// One read to make on both targets.
struct Input {
    std::string name;
    ModuleScript script;
    std::string key = "ab";
    int valueSize = 64;
    std::optional<std::string> host;  // as ReplyCase::host

    Input(std::string name_, ModuleScript script_) : name(std::move(name_)), script(std::move(script_)) {}
};

// Reads a batch: every module is listening before the host program starts
// (a module waits about ten seconds for its connection).
constexpr size_t kBatch = 40;

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The files of `dir` in name order; none when it does not exist.
std::vector<fs::path> filesIn(const fs::path& dir) {
    std::vector<fs::path> files;
    if (fs::is_directory(dir)) {
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.is_regular_file())
                files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<Input> tableInputs() {
    std::vector<Input> inputs;
    for (const auto* table : {&replyCases(), &readerDecisionCases(), &refusalCases()}) {
        for (const ReplyCase& c : *table) {
            Input input(c.name, c.script);
            input.valueSize = c.valueSize;
            input.host = c.host;
            inputs.push_back(std::move(input));
        }
    }
    return inputs;
}

// The fuzz targets' inputs as replies: those of the reply reader as they
// are, the element dispatch's inside its envelope, the generator's as the
// reply it builds; the request writer's keys are sent, answered by a plain
// reply.
std::vector<Input> fuzzInputs() {
    const fs::path fuzz = KAVORM_FUZZ_SOURCE_DIR;
    std::vector<Input> inputs;
    for (const char* kind : {"seeds", "findings"}) {
        const auto files = [&](const char* target) { return filesIn(fuzz / kind / target); };
        const auto name = [&](const fs::path& file) {
            return fs::relative(file, fuzz).generic_string();  // "seeds/reply_reader/NAME"
        };
        for (const fs::path& file : files("reply_reader"))
            inputs.emplace_back(name(file), answerAndClose(readBytes(file)));
        for (const fs::path& file : files("element_dispatch"))
            inputs.emplace_back(name(file), answerAndClose(fuzz::inDispatchEnvelope(readBytes(file))));
        for (const fs::path& file : files("reply_generator")) {
            const std::string bytes = readBytes(file);
            const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
            inputs.emplace_back(name(file), answerAndClose(fuzz::generateReply(data, bytes.size())));
        }
        for (const fs::path& file : files("request_writer")) {
            Input input(name(file), answerAndClose(reply(0, 0, {49, 50, 0})));
            input.key = readBytes(file);
            inputs.push_back(std::move(input));
        }
    }
    return inputs;
}

// What one read did: its outcome, and the request the module received.
struct Observed {
    ReadOutcome outcome;
    std::string request;
};

std::vector<Observed> readBatch(ReadTarget& target, const std::vector<Input>& inputs, size_t from, size_t to) {
    std::vector<std::unique_ptr<FakeModule>> modules;
    std::vector<ReadCall> calls;
    for (size_t i = from; i < to; ++i) {
        modules.push_back(std::make_unique<FakeModule>(inputs[i].script));
        ReplyCase forHost;
        forHost.host = inputs[i].host;
        ReadCall call;
        call.host = hostText(forHost, modules.back()->port());
        call.key = inputs[i].key;
        call.valueSize = inputs[i].valueSize;
        call.fill = 0xAA;
        calls.push_back(call);
    }
    const std::vector<ReadOutcome> outcomes = target.readEach(calls);
    std::vector<Observed> observed;
    for (size_t i = 0; i < outcomes.size(); ++i)
        observed.push_back({outcomes[i], modules[i]->received()});
    return observed;
}

std::string printable(const std::string& bytes) {
    std::ostringstream out;
    for (unsigned char c : bytes) {
        if (c >= 0x20 && c < 0x7F && c != '\\')
            out << c;
        else
            out << "\\x" << std::hex << static_cast<int>(c >> 4) << static_cast<int>(c & 15) << std::dec;
    }
    return out.str();
}

void expectAlike(const std::vector<Input>& inputs) {
    ReadTarget* dll = readTarget("Wine");
    if (dll == nullptr)
        GTEST_SKIP() << "the Windows build is not configured for this test run";
    ReadTarget* library = readTarget("InProcess");
    ASSERT_FALSE(inputs.empty());
    for (size_t from = 0; from < inputs.size(); from += kBatch) {
        const size_t to = std::min(inputs.size(), from + kBatch);
        const std::vector<Observed> here = readBatch(*library, inputs, from, to);
        const std::vector<Observed> there = readBatch(*dll, inputs, from, to);
        ASSERT_EQ(here.size(), there.size());
        for (size_t i = 0; i < here.size(); ++i) {
            const std::string& name = inputs[from + i].name;
            const ReadOutcome& a = here[i].outcome;
            const ReadOutcome& b = there[i].outcome;
            EXPECT_EQ(a.rc, b.rc) << name << ": the return code differs";
            EXPECT_EQ(printable(a.out), printable(b.out)) << name << ": standard output differs";
            EXPECT_EQ(printable(a.err), printable(b.err)) << name << ": standard error differs";
            EXPECT_EQ(a.value, b.value) << name << ": the buffer differs";
            EXPECT_EQ(printable(here[i].request), printable(there[i].request)) << name << ": the request differs";
        }
    }
}

TEST(Differential, EveryReplyOfTheTableReadsAlikeOnBothTargets) { expectAlike(tableInputs()); }

TEST(Differential, EveryFuzzSeedAndFindingReadsAlikeOnBothTargets) { expectAlike(fuzzInputs()); }

}  // namespace
}  // namespace kavorm::test
