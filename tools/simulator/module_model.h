// The simulated module: every request of the service performed on one
// module's state (clock, uptime, host name, temperatures, subsystems,
// configuration values and files, updates), answered with the reply element
// the simulator gives that request (docs/simulator-operations.md). State
// lives in the process; with a state file it is saved after every change.
#pragma once

#include "module_state.h"
#include "record_catalogue.h"

#include "soapH.h"

#include <chrono>
#include <mutex>
#include <string>

namespace kavorm::simulator {

class ModuleModel {
  public:
    // `statePath`: where the state is saved after each change; empty: nowhere.
    ModuleModel(ModuleState initial, std::string statePath);

    // The reply element of the request of type `requestType`; null when the
    // type is no request of the service.
    static const catalogue::Record* replyOf(int requestType);

    // Performs `request` (a record of type `requestType`) and returns its
    // reply, a record of type replyOf(requestType) in `soap`'s memory; null
    // for a type that is no request, or without memory. `saveError` tells
    // why a changed state could not be saved.
    void* perform(int requestType, const void* request, struct soap* soap, std::string& saveError);

    ModuleState state() const;

  private:
    mutable std::mutex mutex_;
    ModuleState state_;
    std::chrono::steady_clock::time_point bootedAt_;
    std::string statePath_;
    std::string saved_;  // the text last saved
};

// Writes `text` to `path` whole (through a file beside it, renamed into
// place). Returns an empty string, or what went wrong.
std::string saveText(const std::string& path, const std::string& text);

}  // namespace kavorm::simulator
