#include <cstdlib>
#include <string>

#include "commands.h"
#include "host_protocol.h"
#include "system_message.h"

namespace kavorm::host {

// Result: "text=<the message text in hex>", so that line breaks and
// carriage returns arrive as the system gives them.
int runMessage(ResultSink& results, const std::vector<std::string>& args) {
    if (args.size() != 1 || args[0].empty()) {
        return kExitUsage;
    }
    char* end = nullptr;
    const unsigned long code = std::strtoul(args[0].c_str(), &end, 10);
    if (*end != '\0') {
        return kExitUsage;
    }
    const std::string text = systemMessage(code);
    results.put("text", host_protocol::toHex(text));
    return kExitOk;
}

}  // namespace kavorm::host
