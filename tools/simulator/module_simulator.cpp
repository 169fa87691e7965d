// kavorm-module-simulator: a stand-in for a module's configuration service
// on one address and port, serving the values of a file with optional fault
// modes (see --help).
#include "listener.h"
#include "module_model.h"
#include "reply_table.h"
#include "simulator_options.h"
#include "value_table.h"

#include "soapH.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#ifndef KAVORM_VERSION
#  error "KAVORM_VERSION must be set by the build"
#endif

// gSOAP's generated table of XML namespaces, ended by a row whose id is null. It is only read
// here; namespaceTable makes the changed copy.
extern SOAP_NMAC struct Namespace namespaces[];

namespace {

using namespace kavorm::simulator;

// The whole file at `path`; false, with `error` set, when it cannot be read.
bool readWhole(const std::string& path, const char* what, std::string& text, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = std::string("cannot read the ") + what + " " + path + ": " + std::strerror(errno);
        return false;
    }
    std::ostringstream bytes;
    bytes << file.rdbuf();
    text = bytes.str();
    return true;
}

// The module's state: the values file's values, then what the state file
// holds when it exists.
bool initialState(const SimulatorOptions& options, const ValueTable& values, ModuleState& state, std::string& error) {
    // Keys listed without a value are left out of the state.
    for (const auto& [key, entry] : values.keys)
        if (entry.hasValue)
            state.values[key] = entry.bytes;
    // A state file that does not open is no error: on a first run it does not exist yet, and the
    // values file alone makes the state.
    if (options.statePath.empty() || !std::ifstream(options.statePath))
        return true;
    std::string text;
    if (!readWhole(options.statePath, "state file", text, error))
        return false;
    error = parseState(text, state);
    if (!error.empty())
        error = options.statePath + ": " + error;
    return error.empty();
}

// The library's namespace table with the three service URIs made from `base`.
std::vector<Namespace> namespaceTable(const std::string& base, std::vector<std::string>& uris) {
    std::vector<Namespace> table;
    uris.clear();
    // The table keeps pointers into these strings. Growing the vector would move them and leave
    // the pointers dangling, so room is reserved for more than the three URIs expected.
    uris.reserve(8);
    for (const Namespace* row = namespaces; row->id; ++row) {
        Namespace copy = *row;
        const std::string id = row->id;
        if (id == "VormCommon" || id == "VormCommonPrivate" || id == "VormPrivate") {
            // No separator is added, so `base` must bring its own: "b/" gives "b/VormCommon.xsd".
            uris.push_back(base + id + ".xsd");
            copy.ns = uris.back().c_str();
            // gSOAP also accepts incoming messages that match the `in` pattern. Clearing it leaves
            // the new URI as the only match.
            copy.in = nullptr;
        }
        table.push_back(copy);
    }
    // gSOAP finds the end of the table by this row of nulls.
    table.push_back(Namespace{nullptr, nullptr, nullptr, nullptr});
    return table;
}

}  // namespace

// Returns 2 for bad options, 1 when a file or the setup fails, and 0 after --help, --version or a
// normal stop.
int main(int argc, char** argv) {
    const std::string program = "kavorm-module-simulator";
    SimulatorOptions options;
    std::string error = parseSimulatorOptions(std::vector<std::string>(argv + 1, argv + argc), options);
    if (!error.empty()) {
        std::cerr << program << ": " << error << "\n"
                  << "Try '" << program << " --help'.\n";
        return 2;
    }
    if (options.help) {
        std::cout << simulatorUsage(program);
        return 0;
    }
    if (options.version) {
        std::cout << program << " " << KAVORM_VERSION << "\n";
        return 0;
    }

    std::string text;
    ValueTable values;
    ReplyTable replies;
    if (!readWhole(options.valuesPath, "values file", text, error)) {
        std::cerr << program << ": " << error << "\n";
        return 1;
    }
    error = parseValues(text, values);
    // The replies file is read only once the values have parsed. Parse errors get the file's path
    // put in front here, while readWhole's messages already name it.
    if (error.empty() && !options.repliesPath.empty()) {
        if (!readWhole(options.repliesPath, "replies file", text, error)) {
            std::cerr << program << ": " << error << "\n";
            return 1;
        }
        error = parseReplies(text, replies);
        if (!error.empty())
            error = options.repliesPath + ": " + error;
    } else if (!error.empty()) {
        error = options.valuesPath + ": " + error;
    }
    ModuleState state;
    // The result can be ignored because a failure also sets `error`, which is tested next.
    if (error.empty())
        initialState(options, values, state, error);
    if (!error.empty()) {
        std::cerr << program << ": " << error << "\n";
        return 1;
    }
    ModuleModel model(std::move(state), options.statePath);

    std::string base = options.serviceUriBase;
    // The option comes first, then the environment variable, then the built-in default. A variable
    // that is set but empty counts as unset.
    if (base.empty()) {
        const char* fromEnvironment = std::getenv("KAVORM_SERVICE_URI_BASE");
        base = fromEnvironment && *fromEnvironment ? fromEnvironment : KAVORM_SERVICE_URI_BASE;
    }
    // Must live as long as `table`, whose rows point into it.
    std::vector<std::string> uris;
    std::vector<Namespace> table = namespaceTable(base, uris);

    // Writing to a connection the client has closed then fails with an error instead of ending the
    // whole process.
    std::signal(SIGPIPE, SIG_IGN);
    // Set up before the port is opened, so that the stop is in place by the time clients can
    // connect.
    StopSignal stop;
    if (!stop.ready()) {
        std::cerr << program << ": cannot set up the stop on SIGINT and SIGTERM: " << std::strerror(errno) << "\n";
        return 1;
    }
    ListenResult listening = listenOn(options.bind, options.port);
    if (listening.fd < 0) {
        std::cerr << program << ": " << listening.error << "\n";
        return 1;
    }
    // Printed only once listening has succeeded, and flushed by std::endl, so a script reading
    // this through a pipe knows at once that it can connect.
    std::cout << "listening on " << listening.address << std::endl;
    ExchangeLog log(options.quiet);
    log.line("serving " + std::to_string(values.values) + " values from " + options.valuesPath + " on " +
             listening.address + " (service " + base + ")");
    // Holds pointers to main's local variables, so these must stay in place until serve has
    // returned.
    ServiceSettings settings{&values, options.defaults, table.data(), {options.idleMs, options.requestMs}, &log,
                             &stop,   &model,           &replies};
    serve(listening.fd, options.maxClients, settings);
    log.line("stopped");
    return 0;
}
