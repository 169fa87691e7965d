// The read targets of a test run, each made once: linked where both the
// library in process and the Windows DLL under Wine are.
#include "targets/read_target.h"

#include <map>

namespace kavorm::test {

ReadTarget* readTarget(const std::string& name) {
    static std::map<std::string, std::unique_ptr<ReadTarget>> targets;
    auto it = targets.find(name);
    if (it == targets.end())
        it = targets.emplace(name, name == "InProcess" ? makeInProcessTarget() : makeWineTarget()).first;
    return it->second.get();
}

}  // namespace kavorm::test
