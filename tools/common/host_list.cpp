/*
 * Splits a hosts file into lines and accepts or refuses each host through hostProblem, which also
 * serves single hosts. Reading stops at the first bad line, and the hosts of the lines before it
 * remain in the caller's list.
 */
#include "host_list.h"

#include <sstream>

namespace kavorm::tools {
namespace {

constexpr unsigned long kHighestPort = 65535;

bool isBlankOrControl(unsigned char c) { return c <= 0x20 || c == 0x7f; }

}  // namespace

std::string hostProblem(const std::string& text) {
    const std::string quoted = "\"" + text + "\"";
    if (text.empty())
        return "an empty host";
    for (unsigned char c : text)
        if (isBlankOrControl(c))
            return quoted + ": a host holds no blank or control character";
    // The first colon splits the text, so a second one lands in the port and is refused as no
    // digit: "a:1:2" fails.
    const auto colon = text.find(':');
    if (colon == 0)
        return quoted + ": no host before the port";
    if (colon == std::string::npos)
        return "";
    const std::string port = text.substr(colon + 1);
    unsigned long value = 0;
    bool digitsOnly = !port.empty();
    for (char c : port) {
        if (c < '0' || c > '9') {
            digitsOnly = false;
            break;
        }
        value = value * 10 + static_cast<unsigned long>(c - '0');
        // Stopping here keeps a long run of digits from overflowing: "99999999999" ends at 99999,
        // which the range check below refuses.
        if (value > kHighestPort)
            break;
    }
    if (!digitsOnly || value < 1 || value > kHighestPort)
        return quoted + ": the port must be a number from 1 to 65535";
    return "";
}

std::string hostsOfFile(const std::string& text, std::vector<std::string>& hosts) {
    std::istringstream lines(text);
    std::string line;
    // `number` counts skipped lines too, so it matches what an editor shows.
    for (size_t number = 1; std::getline(lines, line); ++number) {
        const auto comment = line.find('#');
        if (comment != std::string::npos)
            line.erase(comment);
        // Dropping '\r' lets files with CRLF line ends work. A blank inside the host stays and is
        // refused by hostProblem.
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos)
            continue;
        const auto last = line.find_last_not_of(" \t\r");
        const std::string host = line.substr(first, last - first + 1);
        const std::string problem = hostProblem(host);
        if (!problem.empty())
            return "line " + std::to_string(number) + ": " + problem;
        hosts.push_back(host);
    }
    return "";
}

}  // namespace kavorm::tools
