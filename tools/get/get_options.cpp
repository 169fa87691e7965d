#include "get_options.h"

#include "number_text.h"

#include <optional>
#include <sstream>

namespace kavorm::get {
namespace {

using kavorm::tools::parseNumber;

// The value of "--name=value", "--name value" or (for a short name)
// "-kvalue" / "-k value"; nullopt when `arg` is not this option. Sets
// `missing` when the option is there without a value.
std::optional<std::string> valueOf(const std::vector<std::string>& args, size_t& i, const std::string& name,
                                   const char* shortName, bool& missing) {
    const std::string& arg = args[i];
    const bool isLong = arg == name;
    const bool isShort = shortName && arg == shortName;
    if (isLong || isShort) {
        if (i + 1 >= args.size()) {
            missing = true;
            return std::string();
        }
        return args[++i];
    }
    if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 && arg[name.size()] == '=')
        return arg.substr(name.size() + 1);
    if (shortName && arg.size() > 2 && arg.compare(0, 2, shortName) == 0)
        return arg.substr(2);
    return std::nullopt;
}

}  // namespace

std::string parseGetOptions(const std::vector<std::string>& args, GetOptions& o) {
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            o.help = true;
            continue;
        }
        if (arg == "-V" || arg == "--version") {
            o.version = true;
            continue;
        }
        bool missing = false;
        if (auto v = valueOf(args, i, "--key", "-k", missing)) {
            if (missing)
                return "--key needs a key";
            o.keys.push_back(*v);
        } else if (auto f = valueOf(args, i, "--hosts-file", nullptr, missing)) {
            if (missing || f->empty())
                return "--hosts-file needs a file name";
            o.hostsFile = *f;
        } else if (auto p = valueOf(args, i, "--parallel", nullptr, missing)) {
            auto n = parseNumber(*p, 1, 1024);
            if (missing || !n)
                return "--parallel needs a number from 1 to 1024" + (missing ? "" : ", not \"" + *p + "\"");
            o.parallel = static_cast<int>(*n);
        } else if (auto t = valueOf(args, i, "--timeout", nullptr, missing)) {
            auto n = parseNumber(*t, 0, 2147483647L);
            if (missing || !n)
                return "--timeout needs milliseconds from 0 (no limit) to 2147483647" +
                       (missing ? "" : ", not \"" + *t + "\"");
            o.timeoutMs = *n;
        } else if (auto fmt = valueOf(args, i, "--format", nullptr, missing)) {
            if (*fmt == "text")
                o.format = Format::Text;
            else if (*fmt == "raw")
                o.format = Format::Raw;
            else if (*fmt == "hex")
                o.format = Format::Hex;
            else if (*fmt == "json")
                o.format = Format::Json;
            else
                return "--format needs text, raw, hex or json" + (missing ? "" : ", not \"" + *fmt + "\"");
        } else {
            return "unknown option \"" + arg + "\"";
        }
    }
    if (o.help || o.version)
        return "";
    if (o.keys.empty()) {
        // The old form: HOST KEY.
        if (positional.size() != 2 || !o.hostsFile.empty())
            return "give the keys with -k KEY (or read one value with: HOST KEY)";
        o.hosts.push_back(positional[0]);
        o.keys.push_back(positional[1]);
    } else {
        o.hosts.insert(o.hosts.end(), positional.begin(), positional.end());
    }
    if (o.hosts.empty() && o.hostsFile.empty())
        return "no host given";
    return "";
}

std::vector<std::string> hostsOfFile(const std::string& text) {
    std::vector<std::string> hosts;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        const auto last = line.find_last_not_of(" \t\r");
        hosts.push_back(line.substr(first, last - first + 1));
    }
    return hosts;
}

std::string getUsage(const std::string& program) {
    return "usage: " + program +
           " [options] HOST[:PORT]... -k KEY...\n"
           "       " +
           program +
           " [options] HOST[:PORT] KEY\n"
           "Reads configuration values from I/O modules through KavormCommonPrivate.\n"
           "\n"
           "  -k, --key KEY        a key to read from every host (repeatable)\n"
           "      --hosts-file FILE  hosts, one per line ('#' comments; '-': standard input)\n"
           "      --parallel N     reads at once (default 32)\n"
           "      --timeout MS     time limit of each connect, send and receive, in\n"
           "                       milliseconds (KAVORM_TIMEOUT_MS; 0: none)\n"
           "      --format FORMAT  text (default), raw, hex or json\n"
           "  -h, --help           this text\n"
           "  -V, --version        the version\n"
           "      --               the arguments after it are hosts\n"
           "\n"
           "Output, in the order of the hosts and keys given (HOST only with several hosts):\n"
           "  text  [HOST ]KEY = \"VALUE\"   the value without its terminating zero; other\n"
           "                               bytes outside printable ASCII as \\xNN\n"
           "  hex   [HOST ]KEY = HEXBYTES  every byte of the value\n"
           "  raw   the value's bytes alone (one host and one key only)\n"
           "  json  one object per host and key: host, key, ok, rc, value, hex, reason\n"
           "Every failure goes to standard error as \"kavorm-get: HOST KEY: REASON\".\n"
           "Exit status: 0 all values read, 1 some failed, 2 usage error.\n";
}

}  // namespace kavorm::get
