// The modules a tool reads from: HOST or HOST:PORT, from the command line and
// from hosts files.
#pragma once

#include <string>
#include <vector>

namespace kavorm::tools {

// What is wrong with `text` as a module's address, or an empty string when it
// is usable: HOST (a name or dotted address, no blank, no colon) or
// HOST:PORT with PORT in digits only, from 1 to 65535. The library would take
// a port out of range modulo 65536 and a port with trailing text by its
// digits, so both are refused here.
std::string hostProblem(const std::string& text);

// Hosts from a hosts file's text, appended to `hosts`: one per line; '#'
// starts a comment that runs to the end of the line; blanks around a host are
// dropped and lines left empty are skipped. Returns an empty string, or the
// first line that holds no usable host ("line N: ...").
std::string hostsOfFile(const std::string& text, std::vector<std::string>& hosts);

}  // namespace kavorm::tools
