/*
 * Turns the command line into a SimulatorOptions and builds the help text. The parser walks the
 * words once with an index: plain flags are set on the spot, while options that take a value are
 * looked up in two tables, one holding a function per option and one holding a numeric range and a
 * target field. Fetching a value may move the index on by one word. An empty string means success
 * throughout. The first error text ends the parse, and whatever earlier words set stays in the
 * struct.
 */
#include "simulator_options.h"

#include "number_text.h"
#include "service/limits.h"

#include <arpa/inet.h>

namespace kavorm::simulator {
namespace {

using kavorm::tools::parseNumber;

// "--name=value" or "--name value": the value, or nullopt when it is missing.
std::optional<std::string> valueOf(const std::vector<std::string>& args, size_t& i, const std::string& name) {
    const std::string& arg = args[i];
    // The strict size comparison guarantees that arg[name.size()] exists. With "--port=80" and the
    // name "--port", the character at index 6 is '=' and "80" is returned. "--port=" gives an
    // empty string rather than nullopt, so the option itself decides whether empty is acceptable.
    if (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 && arg[name.size()] == '=')
        return arg.substr(name.size() + 1);
    if (arg != name)
        return std::nullopt;
    if (i + 1 >= args.size())
        return std::nullopt;
    // Moves the caller's index onto the value, so that the parse loop does not read it again as an
    // option. The word is taken whatever it looks like: "--state --quiet" names a file "--quiet".
    return args[++i];
}

// The numeric options: a decimal number within the option's range, nothing
// else (no sign but a minus, no blank, no unit).
struct Numeric {
    const char* name;
    // Goes into the error message after "needs".
    const char* what;
    int low, high;
    // A pointer to member lets applyNumber store into whichever int field the table row names.
    int SimulatorOptions::*field;
};

const Numeric kNumeric[] = {
    {"--port", "a port number", 0, 65535, &SimulatorOptions::port},
    {"--max-clients", "a number", 1, 4096, &SimulatorOptions::maxClients},
    {"--idle-timeout", "milliseconds", 1, 3600000, &SimulatorOptions::idleMs},
    {"--request-timeout", "milliseconds", 1, 3600000, &SimulatorOptions::requestMs},
};

// Returns an empty string after storing the number, or the error text with the field left as it
// was.
std::string applyNumber(const Numeric& option, const std::string& v, SimulatorOptions& s) {
    auto n = parseNumber(v, option.low, option.high);
    if (!n)
        return std::string(option.name) + " needs " + option.what + " from " + std::to_string(option.low) + " to " +
               std::to_string(option.high) + ", not \"" + v + "\"";
    s.*option.field = static_cast<int>(*n);
    return "";
}

// Tells whether a word is this option, without consuming anything. It must accept the same two
// forms as valueOf, since the parser calls valueOf after a match and reports a nullopt as a
// missing value.
bool named(const std::string& arg, const std::string& name) {
    return arg == name ||
           (arg.size() > name.size() && arg.compare(0, name.size(), name) == 0 && arg[name.size()] == '=');
}

}  // namespace

std::string parseSimulatorOptions(const std::vector<std::string>& args, SimulatorOptions& o) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string arg = args[i];
        // Help does not end the parse: a bad word after it still makes the whole call return an
        // error. The same holds for the version flag.
        if (arg == "-h" || arg == "--help") {
            o.help = true;
            continue;
        }
        if (arg == "--version") {
            o.version = true;
            continue;
        }
        if (arg == "--quiet" || arg == "-q") {
            o.quiet = true;
            continue;
        }
        struct Valued {
            const char* name;
            // Same contract as applyNumber: empty on success, else the error text. The lambdas
            // capture nothing, so they convert to plain function pointers and the table can be
            // static.
            std::string (*apply)(const std::string&, SimulatorOptions&);
        };
        // clang-format off
        static const Valued kValued[] = {
            {"--bind", [](const std::string& v, SimulatorOptions& s) -> std::string {
                 // Sixteen bytes hold an IPv6 address, the larger of the two kinds. The converted
                 // bytes are dropped, as the call serves to check the syntax and the text itself
                 // is stored. "localhost" is let through first because inet_pton takes numeric
                 // addresses, not names.
                 unsigned char address[16];
                 if (v != "localhost" && inet_pton(AF_INET, v.c_str(), address) != 1 &&
                     inet_pton(AF_INET6, v.c_str(), address) != 1)
                     return "--bind needs a numeric IPv4 or IPv6 address or localhost, not \"" + v + "\"";
                 s.bind = v;
                 return "";
             }},
            {"--values", [](const std::string& v, SimulatorOptions& s) -> std::string {
                 s.valuesPath = v;
                 return "";
             }},
            {"--replies", [](const std::string& v, SimulatorOptions& s) -> std::string {
                 // An empty value is accepted here and means the same as the default: no replies
                 // file.
                 s.repliesPath = v;
                 return "";
             }},
            {"--state", [](const std::string& v, SimulatorOptions& s) -> std::string {
                 // An empty path stands for state kept in the process, so an empty value is
                 // refused instead of silently turning saving off.
                 if (v.empty())
                     return "--state needs a file name";
                 s.statePath = v;
                 return "";
             }},
            {"--fault", [](const std::string& v, SimulatorOptions& s) -> std::string {
                 // Repeated options work on the same Behaviour. For "--fault=MODE=ARG" the split
                 // is at the '=' right after the option name, so v is "MODE=ARG" with its own '='
                 // intact.
                 return applyMode(v, s.defaults);
             }},
            {"--service-uri-base", [](const std::string& v, SimulatorOptions& s) -> std::string {
                 // An empty base is the struct's mark for falling back to the environment or the
                 // build's setting, so it cannot be given explicitly.
                 if (v.empty())
                     return "--service-uri-base needs a URI";
                 s.serviceUriBase = v;
                 return "";
             }},
        };
        // clang-format on
        const Valued* valued = nullptr;
        // The loop has no break, so a later match would win. The names differ and named() wants
        // '=' or the end right after the name, so at most one row matches.
        for (const Valued& v : kValued)
            valued = named(arg, v.name) ? &v : valued;
        const Numeric* numeric = nullptr;
        for (const Numeric& n : kNumeric)
            numeric = named(arg, n.name) ? &n : numeric;
        // rfind with position 0 is a prefix test: "-x" is an unknown option, "x" an unexpected
        // argument.
        if (!valued && !numeric)
            return arg.rfind("-", 0) == 0 ? "unknown option \"" + arg + "\"" : "unexpected argument \"" + arg + "\"";
        const char* name = valued ? valued->name : numeric->name;
        // A match is already certain here, so nullopt means that the option was the last word.
        auto value = valueOf(args, i, name);
        if (!value)
            return std::string(name) + " needs a value";
        std::string error = valued ? valued->apply(*value, o) : applyNumber(*numeric, *value, o);
        if (!error.empty())
            return error;
    }
    return "";
}

// The limits are printed from the constants in service/limits.h and follow them, as the mode list
// follows modeSummary(). The defaults in the text are typed by hand and have to be changed
// together with the initialisers in SimulatorOptions. The shift by 20 turns bytes into whole MiB,
// rounding down: 67108864 would print as 64.
std::string simulatorUsage(const std::string& program) {
    return "usage: " + program +
           " [options]\n"
           "A stand-in for an I/O module's service: answers every request of the\n"
           "VormCommon, VormCommonPrivate and VormPrivate schemas (bare XML or HTTP) from a\n"
           "small module model, configuration values from a file, optionally with fault\n"
           "modes.\n"
           "\n"
           "  --bind ADDR            listen address: IPv4, IPv6 or localhost (default 127.0.0.1)\n"
           "  --port N               TCP port, 0 for any free one (default 5555)\n"
           "  --values FILE          values file (default data/module-values.txt)\n"
           "  --replies FILE         answers of single request elements (below)\n"
           "  --state FILE           load the module's state from FILE when it exists, save\n"
           "                         it there after every change\n"
           "  --fault MODE[=ARG]     a fault mode for every request (repeatable; modes below)\n"
           "  --service-uri-base URI service namespace base (default: $KAVORM_SERVICE_URI_BASE,\n"
           "                         else the build's setting)\n"
           "  --max-clients N        connections served at once (default 64)\n"
           "  --idle-timeout MS      close a connection quiet this long (default 30000)\n"
           "  --request-timeout MS   close a connection whose request takes longer than this\n"
           "                         from its first byte, or that does not take its reply\n"
           "                         within this (default 10000)\n"
           "  -q, --quiet            no log line per exchange\n"
           "  -h, --help             this text\n"
           "      --version          the version\n"
           "\n"
           "The first line on standard output is \"listening on ADDRESS:PORT\" with the port\n"
           "really bound. A log line per exchange goes to standard error. SIGINT and\n"
           "SIGTERM stop the simulator (exit 0).\n"
           "\n"
           "Each request is read under the limits of the library's read of a reply:\n"
           "memory and received bytes " +
           std::to_string(limits::kDefaultReplyMemory >> 20) +
           " MiB (KAVORM_MAX_REPLY_BYTES sets another),\n"
           "distinct attribute names " +
           std::to_string(limits::kMaxAttributeNames) + ", id/href/ref attributes " +
           std::to_string(limits::kMaxReferences) +
           ". A request past\n"
           "one is answered with a SOAP Fault \"Client\" naming the toolkit's code (20 out\n"
           "of memory, 44 too many) and its connection is closed.\n"
           "\n"
           "Values file lines: KEY=TEXT (the text and a terminating zero), KEY=hex:BYTES\n"
           "(exactly these bytes), !KEY MODE[=ARG]... (fault modes of one key), # comments.\n"
           "Replies file lines: ELEMENT WORD... with WORD one of FIELD=VALUE (a fixed field\n"
           "of the reply), reply=ELEMENT (another reply element), MODE[=ARG]; # comments.\n"
           "\n"
           "Fault modes:\n" +
           std::string(modeSummary());
}

}  // namespace kavorm::simulator
