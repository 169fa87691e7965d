// One client connection of the simulator: its requests, in turn, each
// answered as the key's behaviour says.
#pragma once

#include "behaviour.h"
#include "request_limits.h"
#include "stop_signal.h"
#include "value_table.h"

#include "soapH.h"

#include <mutex>
#include <string>

namespace kavorm::simulator {

class ModuleModel;
struct ReplyTable;

// One line per exchange on standard error, whole lines only.
class ExchangeLog {
  public:
    explicit ExchangeLog(bool quiet) : quiet_(quiet) {}
    void line(const std::string& text);

  private:
    bool quiet_;
    std::mutex mutex_;
};

struct ServiceSettings {
    const ValueTable* values;
    Behaviour defaults;                  // the command line's fault modes
    const struct Namespace* namespaces;  // with the service URIs in use
    RequestTiming timing;                // a connection quiet this long, or a request this slow, is closed
    ExchangeLog* log;
    const StopSignal* stop;
    ModuleModel* model;         // performs every request
    const ReplyTable* replies;  // answers of single elements that differ from the model's
};

// Serves the accepted connection `fd` from `peer` until it ends, and ends
// our side of it; the caller closes it. Between requests, `place` may be
// given back (request_limits.h); the caller then ends the connection.
void serveConnection(int fd, const std::string& peer, const ServiceSettings& settings, Place& place);

}  // namespace kavorm::simulator
