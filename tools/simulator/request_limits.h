// The limits a request is read under: those of the library's read of a
// reply (its memory limit on all that the message makes the reader hold and
// receive, and its count of distinct attribute names), and two times: how
// long a connection may stay quiet before a request, and how long a request
// may take from its first byte to its last.
#pragma once

#include "soapH.h"

#include <atomic>

namespace kavorm::simulator {

// A connection's place among those served at once. Between two requests of
// a kept connection it may be given back for a client that waits: a client
// holds a place while it exchanges, not while it keeps a connection quiet.
class Place {
  public:
    // The connection waits for its next request: from now on it may be given back.
    void awaitRequest() { state_ = kAwaiting; }
    // The next request has begun; false when the place was given back first.
    bool beginRequest() {
        int awaiting = kAwaiting;
        return state_.compare_exchange_strong(awaiting, kBusy) || state_ == kBusy;
    }
    // Gives the place back if its connection awaits a request (the caller
    // then ends the connection); false otherwise.
    bool giveBack() {
        int awaiting = kAwaiting;
        return state_.compare_exchange_strong(awaiting, kGivenBack);
    }
    bool givenBack() const { return state_ == kGivenBack; }

  private:
    static constexpr int kBusy = 0, kAwaiting = 1, kGivenBack = 2;
    std::atomic<int> state_{kBusy};
};

struct RequestTiming {
    int idleMs;              // quiet before the first byte of a request
    int requestMs;           // from the first byte of a request to its end
    Place* place = nullptr;  // the connection's, when it may be given back
};

// Installs the limits on a fresh context, after every other plugin of it.
// SOAP_OK, or the error that stopped it.
int installRequestLimits(struct soap* soap, const RequestTiming& timing);

// Starts the limits for the next request of the context's connection; call
// after soap_begin and before the request's first receive.
void beginRequest(struct soap* soap);

// The request's code once it has been read: SOAP_OCCURS when it held more
// distinct attribute names or references than the library reads, SOAP_EOM
// when it passed the memory limit or an allocation failed, SOAP_HTTP_ERROR
// when its chunked body broke its framing, SOAP_EOF when its deadline
// passed, else `code`.
int requestOutcome(struct soap* soap, int code);

// Whether the request being read ran out of its time (then its receives end).
bool requestTimedOut(struct soap* soap);

// The runtime's receive time-out (soap->recv_timeout) for a wait of `ms`
// milliseconds: negative microseconds where they fit an int, else seconds.
int receiveTimeout(long long ms);

}  // namespace kavorm::simulator
