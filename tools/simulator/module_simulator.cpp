// kavorm-module-simulator: a stand-in for a module's configuration service
// on one address and port, serving the values of a file with optional fault
// modes (see --help).
#include "listener.h"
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

extern SOAP_NMAC struct Namespace namespaces[];

namespace {

using namespace kavorm::simulator;

// The library's namespace table with the three service URIs made from `base`.
std::vector<Namespace> namespaceTable(const std::string& base, std::vector<std::string>& uris) {
    std::vector<Namespace> table;
    uris.clear();
    uris.reserve(8);
    for (const Namespace* row = namespaces; row->id; ++row) {
        Namespace copy = *row;
        const std::string id = row->id;
        if (id == "VormCommon" || id == "VormCommonPrivate" || id == "VormPrivate") {
            uris.push_back(base + id + ".xsd");
            copy.ns = uris.back().c_str();
            copy.in = nullptr;
        }
        table.push_back(copy);
    }
    table.push_back(Namespace{nullptr, nullptr, nullptr, nullptr});
    return table;
}

}  // namespace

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

    std::ifstream file(options.valuesPath, std::ios::binary);
    if (!file) {
        std::cerr << program << ": cannot read the values file " << options.valuesPath << ": " << std::strerror(errno)
                  << "\n";
        return 1;
    }
    std::ostringstream text;
    text << file.rdbuf();
    ValueTable values;
    error = parseValues(text.str(), values);
    if (!error.empty()) {
        std::cerr << program << ": " << options.valuesPath << ": " << error << "\n";
        return 1;
    }

    std::string base = options.serviceUriBase;
    if (base.empty()) {
        const char* fromEnvironment = std::getenv("KAVORM_SERVICE_URI_BASE");
        base = fromEnvironment && *fromEnvironment ? fromEnvironment : KAVORM_SERVICE_URI_BASE;
    }
    std::vector<std::string> uris;
    std::vector<Namespace> table = namespaceTable(base, uris);

    std::signal(SIGPIPE, SIG_IGN);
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
    std::cout << "listening on " << listening.address << std::endl;
    ExchangeLog log(options.quiet);
    log.line("serving " + std::to_string(values.values) + " values from " + options.valuesPath + " on " +
             listening.address + " (service " + base + ")");
    ServiceSettings settings{&values, options.defaults, table.data(), {options.idleMs, options.requestMs}, &log, &stop};
    serve(listening.fd, options.maxClients, settings);
    log.line("stopped");
    return 0;
}
