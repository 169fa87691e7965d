// The first start tag of a message (the Envelope's, with the blanks and
// processing instructions before it) read straight from the receive buffer
// instead of the runtime's character reader, for the usual form: the whole
// tag already received, printable ASCII only, quoted values without entity
// or character references, and no attributes but namespace declarations.
// The context is left as the runtime's soap_peek_element leaves it: the
// element peeked, its name and kind, the XML declaration's encoding, the
// look-aside buffer, the attribute list with its values, the bindings as
// the runtime's soap_push_namespace makes them (namespace_push.h), every
// block allocated in the runtime's order and size (the memory limit counts
// the same), and the element-start callback run. Anything else is left to the runtime, with
// the context untouched.
#pragma once

#include "soapH.h"

namespace kavorm::envelope {

enum class DirectStart {
    Read,     // the start tag is peeked, as soap_peek_element would leave it
    Failed,   // as soap_peek_element would fail (out of memory, the callback's error): soap->error
    Runtime,  // nothing was read: the runtime's soap_peek_element reads the tag
};

// Reads the next start tag as above, on a context whose message has begun
// (soap_begin_recv) and whose next element is not peeked yet.
DirectStart readStart(struct soap* soap);

// For tests: whether readStart reads at all (false: always Runtime). Set
// before reads, not during one.
bool directStartInUse();
void useDirectStart(bool on);

}  // namespace kavorm::envelope
