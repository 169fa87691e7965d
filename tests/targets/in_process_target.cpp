// The library linked into the test process. Standard output and standard
// error are redirected to temporary files around the call.
#include "support/call_scope.h"
#include "targets/read_target.h"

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
        struct Call {
            const ReadCall& call;
            char* value;
            int rc;
        } run{call, value, 0};
        onStackOf(call, outcome, &run, [](void* p) {
            auto* r = static_cast<Call*>(p);
            r->rc = kavormcommonprivateGetConfigurationValue(r->call.host ? r->call.host->c_str() : nullptr,
                                                             r->call.key ? r->call.key->c_str() : nullptr, r->value,
                                                             r->call.valueSize);
        });
        outcome.rc = run.rc;
        capture.stop(outcome.out, outcome.err);
        return outcome;
    }
};

}  // namespace

std::unique_ptr<ReadTarget> makeInProcessTarget() { return std::make_unique<InProcessTarget>(); }

}  // namespace kavorm::test
