// The configuration-value exchange: one request "VormCommonPrivate:GetConfigurationValue"
// on a connected SOAP context, one reply "VormCommonPrivate:ByteArrayResponse"
// or a SOAP Fault in its place.
#pragma once

#include "service/plugins/reply_memory.h"
#include "service/vocabulary/call_namespaces.h"
#include "soapH.h"

// Written here, under the name soapcpp2 gives the service's client call: the
// build leaves the generated client code out (the call sequence is ours, see
// exchange.cpp), and the name stays because the read's diagnostic line names
// the exchange by it ("soap_call_VormCommonPrivate__GetConfigurationValue
// error : e").
//
// Sends the request carrying `key` on the context's open connection (with no
// endpoint, or an empty one, no new connection is opened and no HTTP request
// line is written), reads the reply into `reply` and returns the toolkit's
// error code, 0 when the reply was read completely. The connection is closed
// when the code is -1, 28 or 30 or when the reply's HTTP header ended
// keep-alive; otherwise it stays open.
int soap_call_VormCommonPrivate__GetConfigurationValue(struct soap* soap, const char* endpoint, const char* action,
                                                       unsignedByteArray* key,
                                                       VormCommonPrivate__ByteArrayResponse* reply);

namespace kavorm::exchange {

// Prepares a fresh context for the exchange: the HTTP reply plugin, the
// refusal of attachment packages, the receive chain (receive_chain.h), the
// memory limit of `memoryLimit` bytes, MSG_NOSIGNAL so that a closed
// connection is an error, not a signal, and no standard streams to fall
// back to.
int prepareContext(struct soap* soap, size_t memoryLimit = memory::kDefaultLimit);

// Sets a fresh context up as the configuration-value read uses it:
// keep-alive in every mode, socket send and receive buffers of 65536 bytes
// (also where the runtime would choose one byte more, on Windows), then
// prepareContext. Returns 0 or the error code.
int setUpContext(struct soap* soap, size_t memoryLimit = memory::kDefaultLimit);

// How the set-up of a read's context ended.
enum class CallSetUp {
    Ready,     // the context may connect
    NoMemory,  // the context could not be set up
    Refused,   // a setting of the call's environment cannot be used (reported on standard error)
};

// Sets a fresh context up as the configuration-value read does before it
// connects, in the read's order: setUpContext with the memory limit of the
// call's environment, its time limit (which runs from here), then the
// call's namespace table, held by `namespaces`, which must outlast the
// context, and without a time limit the read's own connect (socket_open.h).
// A setting that cannot be read refuses the call (settings.h).
CallSetUp setUpCall(struct soap* soap, vocabulary::CallNamespaces& namespaces);

// For the tests that write the same request with and without it: turns
// the Body written in one piece off (the runtime's writers then write every
// element of it), or on again.
void writeBodiesInOnePiece(bool on);

}  // namespace kavorm::exchange
