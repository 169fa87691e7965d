// Growing a block of the context's message memory in place of copying it:
// arrays of undetermined size are read into one block that is resized as
// items arrive and left holding exactly the items read.
#pragma once

#include "soapH.h"

#include <cstddef>

namespace kavorm::message_memory {

// Resizes the block `p` that soap_malloc() gave for this context (null: a
// new block) to `size` bytes, keeping its first min(old, new) bytes; the
// block stays in the context's message memory, released with it; what the
// runtime noted on shaky grounds inside it (soap_begin_shaky) follows it to
// its new place. Returns
// its new place, or null with soap->error SOAP_EOM, the block left as it
// was, when memory runs out, the read's memory limit would be passed, or `p`
// is no block of this context.
void* resize(struct soap* soap, void* p, size_t size);

}  // namespace kavorm::message_memory
