// The library linked into the test process. Standard output and standard
// error are redirected to temporary files around the call.
#include "call_scope.h"
#include "read_target.h"

#include "KavormCommonPrivate.h"

namespace kavorm::test {
namespace {

class InProcessTarget : public ReadTarget {
  public:
    std::string name() const override { return "InProcess"; }
    ReadOutcome read(const ReadCall& call) override {
        ReadOutcome outcome;
        char* value = valueBuffer(call, outcome);
        EnvironmentScope environment(call.environment);
        StreamCapture capture;
        outcome.rc = kavormcommonprivateGetConfigurationValue(
            call.host ? call.host->c_str() : nullptr, call.key ? call.key->c_str() : nullptr, value, call.valueSize);
        capture.stop(outcome.out, outcome.err);
        return outcome;
    }
};

}  // namespace

std::unique_ptr<ReadTarget> makeInProcessTarget() { return std::make_unique<InProcessTarget>(); }

}  // namespace kavorm::test
