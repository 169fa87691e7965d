// The reader of the configuration-value reply, as a unit of its own: from the
// start of the response (an HTTP header, when one comes first) to the end of
// the envelope, on whatever the context receives from.
#pragma once

#include "soapH.h"

#include <cstddef>

namespace kavorm::exchange {

// Reads the reply on a context whose request has gone out: the HTTP header if
// one comes first, the envelope, the "VormCommonPrivate:ByteArrayResponse"
// element or a SOAP Fault in its place, the independent elements after it and
// the envelope's end. `reply` is set to its defaults first. Returns 0 or the
// toolkit's error code (also left in soap->error); the connection is left as
// it is.
int readReply(struct soap* soap, VormCommonPrivate__ByteArrayResponse* reply);

// Reads the reply up to the Body's content: the HTTP header if one comes
// first (and its outcome), the envelope's start, its Header and the Body's
// start. An empty-element Body holds no element (what follows it is not its
// content): SOAP_NO_TAG. Returns 0 or the toolkit's error code (also left in
// soap->error). The reply reader and kavorm-call's reader begin with it.
int beginReplyBody(struct soap* soap);

// Reads `size` bytes at `bytes` as the module's reply, on a fresh context
// (initialised, nothing sent or received yet) that this sets up as the
// configuration-value read sets up its own (setUpCall: the call's time
// limits, memory limit and namespace table) and marks as connected with
// keep-alive, as the read's connect does. A context that cannot be set up
// gives SOAP_EOM, a setting that refuses the call (an unreadable value, an
// overlong service URI base) SOAP_NAMESPACE. The request goes to nothing;
// each receive takes the next
// bytes, at most `perReceive` at a time (0: as many as the runtime asks for),
// and the end of the bytes is the end of the connection. Returns what
// soap_call_VormCommonPrivate__GetConfigurationValue returns. The bytes are
// read during the call only; the caller ends the context (soap_destroy,
// soap_end, soap_done) after looking at the reply and the fault.
int readReplyFromBytes(struct soap* soap, const char* bytes, size_t size, VormCommonPrivate__ByteArrayResponse* reply,
                       size_t perReceive = 0);

}  // namespace kavorm::exchange
