// The HTTP response header in front of a reply, as the exchange accepts it.
//
// The runtime parses the header; a plugin of ours takes its header callbacks
// to decide what the runtime decides otherwise: which statuses carry a
// message, the empty body, compressed content, and when keep-alive ends;
// its callback on each received piece of the body sees where a chunked body
// ends. (The chunked body's framing is checked by the receive chain,
// receive_chain.h.)
#pragma once

#include "soapH.h"

namespace kavorm::http {

// Installs the plugin on a fresh context (before its first message).
int install(struct soap* soap);

// Clears what was recorded about the previous reply's header.
void resetReply(struct soap* soap);

// After soap_begin_recv: the exchange's code for the reply's header (0 when
// the reply may be read). `received` is soap_begin_recv's own result.
int headerOutcome(struct soap* soap, int received);

// Whether an HTTP header came before the reply's XML, and its status.
bool headerRead(struct soap* soap);
int headerStatus(struct soap* soap);

// Whether the body behind the header was chunked and ended with its last
// chunk before any byte: the empty body.
bool emptyChunkedBody(struct soap* soap);

}  // namespace kavorm::http
