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
        return readWithin(call, [&call](char* value) {
            return kavormcommonprivateGetConfigurationValue(call.host ? call.host->c_str() : nullptr,
                                                            call.key ? call.key->c_str() : nullptr, value,
                                                            call.valueSize);
        });
    }
};

}  // namespace

std::unique_ptr<ReadTarget> makeInProcessTarget() { return std::make_unique<InProcessTarget>(); }

}  // namespace kavorm::test
