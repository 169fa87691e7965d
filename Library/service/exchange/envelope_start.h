// The first start tag of a message (the Envelope's, with the blanks and
// processing instructions before it) read straight from the receive buffer
// in its usual form, as start_tag_reading.h reads any start tag, where the
// character the runtime's message start put back is the byte before the
// buffer's index. Anything else is left to the runtime, with the context
// untouched.
#pragma once

#include "service/encoding/start_tag_reading.h"
#include "soapH.h"

namespace kavorm::envelope {

using DirectStart = xml::DirectStart;

// Reads the next start tag as above, on a context whose message has begun
// (soap_begin_recv) and whose next element is not peeked yet.
DirectStart readStart(struct soap* soap);

}  // namespace kavorm::envelope
