// The table of module replies and what the configuration-value read makes of
// them: return code, standard output, and the bytes copied. Shared by the
// targets that run the read (in process, and the Windows DLL under Wine).
#pragma once

#include "support/fake_module.h"

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace kavorm::test {

struct ReplyCase {
    std::string name;
    ModuleScript script;
    int rc;
    std::string out;          // expected standard output (standard error stays empty)
    std::vector<int> copied;  // bytes expected at the start of pValue; the rest keeps the fill
    int valueSize = 16;
    // The pHost passed, "{port}" standing for the fake module's port; unset:
    // the module's own "127.0.0.1:<port>". A case with a host text of its
    // own that the read refuses checks that no connection was made.
    std::optional<std::string> host = std::nullopt;
};

// A module that answers with `reply` and closes its side right after it.
ModuleScript answerAndClose(std::string reply);

// The pHost of case `c` for a module listening on `port`.
std::string hostText(const ReplyCase& c, unsigned port);

// Test names print the case by its name.
inline void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

// "soap_call_VormCommonPrivate__GetConfigurationValue error : <code>\n"
std::string callError(int code);

const std::vector<ReplyCase>& replyCases();           // forms of the reply, HTTP, faults, the copy rule
const std::vector<ReplyCase>& readerDecisionCases();  // namespaces, base types, arrays, references
const std::vector<ReplyCase>& refusalCases();         // host texts without a host, malformed HTTP, attachments

}  // namespace kavorm::test
