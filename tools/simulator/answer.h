// What the simulator answers to one request: the module model's reply, as
// the fault modes and the replies file change it, or a SOAP Fault.
#pragma once

#include "behaviour.h"
#include "connection.h"
#include "request_reader.h"

#include <string>

namespace kavorm::simulator {

struct Answer {
    std::string xml;
    bool fault = false;
    std::string what;  // for the log
};

// The fault modes of `request`: the command line's, over them the replies
// file's for its element, over those the values file's for its key.
Behaviour behaviourFor(const Request& request, const ServiceSettings& settings);

Answer answerFor(const Request& request, const Behaviour& behaviour, const ServiceSettings& settings);

}  // namespace kavorm::simulator
