// The simulator's command line.
#pragma once

#include "behaviour.h"

#include <string>
#include <vector>

namespace kavorm::simulator {

struct SimulatorOptions {
    std::string bind = "127.0.0.1";
    int port = 5555;
    std::string valuesPath = "data/module-values.txt";
    std::string repliesPath;  // empty: the module model's answers only
    std::string statePath;    // empty: the state lives in the process only
    Behaviour defaults;
    std::string serviceUriBase;  // empty: KAVORM_SERVICE_URI_BASE, else the build's setting
    int maxClients = 64;
    int idleMs = 30000;     // quiet before a request
    int requestMs = 10000;  // from a request's first byte to its end, and for sending its reply
    bool quiet = false;
    bool help = false;
    bool version = false;
};

// Parses argv[1..]. Returns an empty string, or what is wrong.
std::string parseSimulatorOptions(const std::vector<std::string>& args, SimulatorOptions& options);

// The usage text for --help.
std::string simulatorUsage(const std::string& program);

}  // namespace kavorm::simulator
