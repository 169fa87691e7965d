/*
 * Turns the argument list into a GetOptions and builds the help text. One pass sorts out the
 * arguments that are not options, then tries the fixed words, the fleet options and the options
 * with values. What the positional arguments mean, hosts or a host and a key, is settled only
 * after the loop, when it is known whether -k was given. The first problem found ends the parsing
 * with its message.
 */
#include "get_options.h"

#include "number_text.h"
#include "option_value.h"
#include "value_read.h"

namespace kavorm::get {

using kavorm::tools::optionValue;
using kavorm::tools::parseNumber;

std::string parseGetOptions(const std::vector<std::string>& args, GetOptions& o) {
    std::vector<std::string> positional;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An empty argument and a lone "-" are positional too, as is everything after "--", even
        // when it begins with a dash.
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Parsing goes on after --help or --version, so a bad option later in the line is still
        // reported as an error.
        if (arg == "-h" || arg == "--help") {
            o.help = true;
            continue;
        }
        if (arg == "-V" || arg == "--version") {
            o.version = true;
            continue;
        }
        std::string error;
        if (tools::takeFleetOption(args, i, o.fleet, error)) {
            if (!error.empty())
                return error;
            continue;
        }
        bool missing = false;
        if (auto v = optionValue(args, i, "--key", "-k", missing)) {
            if (missing)
                return "--key needs a key";
            // Keys add up in the order given, duplicates included, while a repeated --size or
            // --format replaces the earlier one.
            o.keys.push_back(*v);
        } else if (auto s = optionValue(args, i, "--size", nullptr, missing)) {
            // The lower bound of 0 keeps -1 free to mean that --size was not given.
            auto n = parseNumber(*s, 0, static_cast<long>(limits::kMaxToolValueBytes));
            if (missing || !n)
                return "--size needs a number of bytes from 0 to " + std::to_string(limits::kMaxToolValueBytes) +
                       (missing ? "" : ", not \"" + *s + "\"");
            o.size = *n;
        } else if (auto fmt = optionValue(args, i, "--format", nullptr, missing)) {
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
        if (positional.size() != 2 || !o.fleet.hostsFile.empty())
            return "give the keys with -k KEY (or read one value with: HOST KEY)";
        // For "mod1 KEYA" this gives host mod1 and key KEYA. Any other number of arguments, or a
        // hosts file, has been refused above.
        o.fleet.hosts.push_back(positional[0]);
        o.keys.push_back(positional[1]);
    } else {
        o.fleet.hosts.insert(o.fleet.hosts.end(), positional.begin(), positional.end());
    }
    // A hosts file is enough here; it is not read yet, so whether it names a host is not known.
    if (o.fleet.hosts.empty() && o.fleet.hostsFile.empty())
        return "no host given";
    return "";
}

// The output forms and exit statuses described here are made by formatResult and main, so a change
// there needs one here too.
std::string getUsage(const std::string& program) {
    return "usage: " + program +
           " [options] HOST[:PORT]... -k KEY...\n"
           "       " +
           program +
           " [options] HOST[:PORT] KEY\n"
           "Reads configuration values from I/O modules through KavormCommonPrivate.\n"
           "\n"
           "  -k, --key KEY        a key to read from every host (repeatable)\n" +
           tools::fleetOptionsHelp() +
           "      --size N         one read of at most N bytes of each value (default: the\n"
           "                       whole value, found by two reads or more)\n"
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
           "  json  one object per host and key: host, key, ok, rc, value (the text without\n"
           "        its terminating zero where it is UTF-8, else null), hex, reason\n"
           "Every failure goes to standard error as \"kavorm-get: HOST KEY: REASON\".\n"
           "Exit status: 0 all values read, 1 some failed, 2 usage error.\n";
}

}  // namespace kavorm::get
