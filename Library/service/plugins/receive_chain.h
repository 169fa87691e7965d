// The one way bytes come into a context: a source and a fixed row of
// filters, the same for a reply from the connection, a reply from bytes in
// memory and a request the simulator reads.
//
//   source   the connection (the runtime's own receive) or bytes in memory
//   1. time      under a time limit, a receive waits for input until the
//                deadline at most, and the input ends there (time_limits.h)
//   2. budget    every byte received counts against the read's memory limit
//                (reply_memory.h)
//   3. framing   the bytes of a chunked HTTP body up to the first one out of
//                place in its chunk framing (chunk_framing.h)
//      ... the runtime takes the chunk framing off ...
//   4. markup    the attribute names in exactly the bytes the runtime parses
//                as XML: after the chunk framing, without the HTTP header
//                (attribute_names.h)
//
// Filters 1 to 3 see the bytes as they are received, filter 4 the bytes the
// runtime is about to parse. The first filter that ends the input ends it for
// the rest of the message (every later receive gives nothing at once), and
// outcome() names it. The state is reset as the runtime begins to read each
// message.
#pragma once

#include "soapH.h"

#include <cstddef>

namespace kavorm::receive {

// Installs the chain on a fresh context, after the plugins whose callbacks
// it wraps (the HTTP reply and attachment plugins, the simulator's own): the
// context's receive callback at this point becomes the chain's source.
int install(struct soap* soap);

// From now on the context receives the `size` bytes at `bytes` instead of the
// connection's, at most `perReceive` at a time (0: as many as the runtime
// asks for), their end the end of the connection; what it sends goes nowhere.
// The bytes must outlast the read.
void receiveFromBytes(struct soap* soap, const char* bytes, size_t size, size_t perReceive);

// Bounds the rest of the exchange by a deadline `milliseconds` from now:
// every send and every receive waits until then at most; a send that cannot
// go on fails, and the input ends. So the limit holds for the whole
// exchange, however the connection trickles.
void limitTime(struct soap* soap, long long milliseconds);

// The message's code once it has been read (also left in soap->error), from
// the read's own `code`: SOAP_OCCURS when the markup had more attribute
// names or references than their limits, SOAP_EOM when the memory limit was
// passed or an allocation failed, SOAP_EOF for a failed read whose input
// ended at the deadline, SOAP_HTTP_ERROR (and keep-alive ended) for
// a failed read whose chunked body broke its framing, else `code`.
int outcome(struct soap* soap, int code);

}  // namespace kavorm::receive
