// A place where the configuration-value read can be run and observed: the
// library loaded into this test process, or the Windows DLL driven by the
// host program under Wine. One table of reply cases runs against each.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kavorm::test {

struct ReadCall {
    std::optional<std::string> host;  // nullopt passes a null pHost
    std::optional<std::string> key;   // nullopt passes a null pKey; bytes before the first zero are sent
    int valueSize = 64;               // iValueSize
    bool nullValue = false;           // pass a null pValue
    unsigned char fill = 0xAA;        // the buffer is filled with this byte before the call
    int bufferBytes = -1;             // bytes of buffer actually provided; -1: max(valueSize, 0)
    std::vector<std::pair<std::string, std::string>> environment;  // variables set for the call only
    std::size_t stackBytes = 0;  // run the call on a thread of this stack size; 0: the calling thread
};

// The stack a read needs at most, its context included: every reply the
// tests read is read on a thread of this stack. Sanitizer builds lay frames
// out with room of their own and get four times as much.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#  define KAVORM_TEST_SANITIZED 1
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#    define KAVORM_TEST_SANITIZED 1
#  endif
#endif
#ifdef KAVORM_TEST_SANITIZED
constexpr std::size_t kReadStackBudget = 4 * 256 * 1024;
#else
constexpr std::size_t kReadStackBudget = 256 * 1024;
#endif

struct ReadOutcome {
    int rc = 0;
    std::string out;                   // everything the call wrote to standard output
    std::string err;                   // everything the call wrote to standard error
    std::vector<unsigned char> value;  // the whole buffer after the call
    std::size_t stackUsed = 0;         // with a stack size: the bytes of that stack the call used
};

class ReadTarget {
  public:
    virtual ~ReadTarget() = default;
    virtual std::string name() const = 0;
    virtual ReadOutcome read(const ReadCall& call) = 0;
    // The calls one after another, their outcomes in the same order; a
    // target may make them all in one process.
    virtual std::vector<ReadOutcome> readEach(const std::vector<ReadCall>& calls) {
        std::vector<ReadOutcome> outcomes;
        for (const ReadCall& call : calls)
            outcomes.push_back(read(call));
        return outcomes;
    }
};

// The library linked into the test process; stdout and stderr are captured
// around the call.
std::unique_ptr<ReadTarget> makeInProcessTarget();

// The Windows DLL run by the host program under Wine, or null when the
// Windows build is not configured for this test run.
std::unique_ptr<ReadTarget> makeWineTarget();

// The target of that name, made once for the whole test run: "InProcess",
// or the Windows DLL under Wine for any other name (null when not configured).
ReadTarget* readTarget(const std::string& name);

}  // namespace kavorm::test
