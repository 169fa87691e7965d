/*
 * Turns the command line into a CallOptions and writes the texts about elements and fields.
 * parseCallOptions walks the arguments once: option handles those with a leading dash, and
 * o.request divides the others, which are hosts while it is null and fields of that element
 * afterwards. Errors travel as strings, empty meaning success, and the first one ends the parse,
 * leaving the options partly filled. The record catalogue decides which names are elements and
 * which values fit.
 */
#include "call_options.h"

#include "option_value.h"
#include "record_values.h"

#include "soapH.h"

#include <optional>

namespace kavorm::call {
namespace {

using kavorm::tools::optionValue;

// Handles the option at args[i] and returns an error text or "". The index is passed by reference
// so that the helpers can step over a value standing in the next argument; arg stays bound to the
// option itself.
std::string option(CallOptions& o, const std::vector<std::string>& args, std::size_t& i) {
    const std::string& arg = args[i];
    if (arg == "-h" || arg == "--help") {
        o.help = true;
        return "";
    }
    if (arg == "-V" || arg == "--version") {
        o.version = true;
        return "";
    }
    if (arg == "--list") {
        o.list = true;
        return "";
    }
    std::string error;
    // True means the argument was one of the fleet options; error is then its outcome, and empty
    // if all went well.
    if (tools::takeFleetOption(args, i, o.fleet, error))
        return error;
    bool missing = false;
    if (auto fmt = optionValue(args, i, "--format", nullptr, missing)) {
        // "--format xml" ends in: --format needs text or json, not "xml".
        if (*fmt == "text")
            o.format = Format::Text;
        else if (*fmt == "json")
            o.format = Format::Json;
        else
            return "--format needs text or json" + (missing ? "" : ", not \"" + *fmt + "\"");
    } else {
        return "unknown option \"" + arg + "\"";
    }
    return "";
}

// Checks FIELD=VALUE against the element by setting a scratch record.
std::string checkField(const catalogue::Record& request, const std::string& pair,
                       std::vector<std::pair<std::string, std::string>>& fields) {
    const auto eq = pair.find('=');
    // A pair needs a name, so "=5" is refused, while "a=" passes on an empty value. Only the first
    // "=" divides: "a=b=c" sets a to "b=c".
    if (eq == std::string::npos || eq == 0)
        return "\"" + pair + "\" is no FIELD=VALUE; " + fieldsOf(request);
    const std::string name = pair.substr(0, eq), value = pair.substr(eq + 1);
    for (const auto& f : fields)
        if (f.first == name)
            return "field " + name + " is given twice";
    // The record set here is thrown away; only the verdict counts. The error is a string of its
    // own, so it outlives the context's memory, which is released before the test so that both
    // outcomes free it.
    struct soap scratch;
    std::string error = catalogue::setField(&scratch, request, catalogue::create(&scratch, request), name, value);
    soap_destroy(&scratch);
    soap_end(&scratch);
    if (!error.empty())
        return std::string(request.name) + " " + error + "; " + fieldsOf(request);
    fields.emplace_back(name, value);
    return "";
}

}  // namespace

std::string parseCallOptions(const std::vector<std::string>& args, CallOptions& o) {
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        // A lone "-" is too short to be an option and is treated as a host or field. After "--"
        // nothing is an option.
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            std::string error = option(o, args, i);
            if (!error.empty())
                return error;
            continue;
        }
        if (!o.request) {
            // With true, only request elements are found. The first hit fixes the element, and
            // every later argument that is not an option must be a FIELD=VALUE pair.
            o.request = catalogue::find(arg, true);
            if (!o.request) {
                if (arg.find('=') != std::string::npos)
                    return "\"" + arg + "\" comes before the request element";
                if (catalogue::find(arg))
                    return "\"" + arg + "\" is a reply element, not a request (kavorm-call --list shows the requests)";
                // Tells a mistyped element from a host with a port: "VormCommon:NoSuch" is refused
                // here, while "web1:5555" and names with a dot go on to the hosts.
                if (arg.find(':') != std::string::npos && arg.find('.') == std::string::npos &&
                    arg.substr(0, 4) == "Vorm")
                    return "\"" + arg + "\" is no request element (kavorm-call --list shows them)";
                o.fleet.hosts.push_back(arg);
            }
            continue;
        }
        std::string error = checkField(*o.request, arg, o.fields);
        if (!error.empty())
            return error;
    }
    // These need neither host nor element, so "--list" alone is valid. The test comes after the
    // loop, so a wrong argument is still reported when --help is present.
    if (o.help || o.version || o.list)
        return "";
    if (!o.request)
        return o.fleet.hosts.empty() ? "no host and no request element given"
                                     : "no request element given (kavorm-call --list shows them)";
    // A hosts file is enough by itself; its content is not looked at here.
    if (o.fleet.hosts.empty() && o.fleet.hostsFile.empty())
        return "no host given";
    return "";
}

std::string fieldsOf(const catalogue::Record& request) {
    if (request.fields.empty())
        return std::string(request.name) + " has no fields";
    std::string text = std::string(request.name) + "'s fields:";
    for (const catalogue::Field& f : request.fields)
        text += std::string(" ") + f.name + " (" + catalogue::kindName(f.kind) + ")";
    return text;
}

std::string listText() {
    std::string text;
    for (const catalogue::Record* r : catalogue::requests()) {
        text += std::string(r->name) + "\n";
        for (const catalogue::Field& f : r->fields) {
            std::string name = std::string("  ") + f.name;
            // Pads the name to 24 columns so that the kinds line up. A name that already fills
            // them, indent included, still gets one space: 30 characters become 31.
            name.resize(std::max<std::size_t>(name.size() + 1, 24), ' ');
            text += name + catalogue::kindName(f.kind) + " (" + catalogue::typeName(f.kind) + ")\n";
        }
    }
    return text;
}

std::string callUsage(const std::string& program) {
    return "usage: " + program +
           " [options] HOST[:PORT]... ELEMENT [FIELD=VALUE]...\n"
           "Sends one request of the module's service to each host and prints the reply.\n"
           "ELEMENT is a request element (VormCommon:GetUpTime, or GetUpTime where the\n"
           "name is unique); fields not given keep their defaults (0, or absent).\n"
           "\n"
           "Field values: decimal numbers for int, ulong and double fields; for the byte\n"
           "fields TEXT (its bytes and a terminating zero), hex:BYTES (exactly these\n"
           "bytes) or @FILE (the file's bytes).\n"
           "\n"
           "      --list           every request element with its fields\n" +
           tools::fleetOptionsHelp() +
           "      --format FORMAT  text (default) or json\n"
           "  -h, --help           this text\n"
           "  -V, --version        the version\n"
           "      --               the arguments after it are hosts, the element and fields\n"
           "\n"
           "Output, in the order of the hosts: text, the reply element ([HOST ]ELEMENT)\n"
           "and one line per field, embedded records indented, bytes as \"TEXT\" where\n"
           "printable, else hex:BYTES; json, one object per host with host, request,\n"
           "reply, fields (with their types), status, fault, ok, rc and reason.\n"
           "A SOAP Fault, a non-zero iReturnValue or a failed exchange goes to standard\n"
           "error as \"kavorm-call: HOST ELEMENT: REASON\".\n"
           "Exit status: 0 every call succeeded, 1 some failed, 2 usage error.\n";
}

}  // namespace kavorm::call
