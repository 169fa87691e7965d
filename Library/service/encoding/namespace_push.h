// The binding of a namespace declaration read in a start tag, as the
// runtime's soap_push_namespace makes it: the first row of the context's
// namespace table that takes the URI (its primary URI, its URI in use, or
// its pattern of further URIs, which then becomes its URI in use), the
// binding's block and the URI's copy allocated in the runtime's order and
// size. Whether one of the build's own rows' primary URIs matches a pattern
// of the build's own table is decided once per process: the runtime would
// compare the URI with every pattern before its row, at every declaration.
#pragma once

#include "soapH.h"

#include <cstddef>

namespace kavorm::xml {

// soap_push_namespace(soap, prefix, uri), with the same result and state.
struct soap_nlist* pushBinding(struct soap* soap, const char* prefix, const char* uri);

// The same for a prefix and URI whose lengths are known (the texts end
// there with a NUL).
struct soap_nlist* pushBinding(struct soap* soap, const char* prefix, size_t prefixLength, const char* uri,
                               size_t uriLength);

}  // namespace kavorm::xml
