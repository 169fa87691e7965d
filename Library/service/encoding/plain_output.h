// When the runtime writes an element start and end as plain bytes, so that
// our writers may send the same bytes themselves.
#pragma once

#include "soapH.h"

namespace kavorm::xml {

// None of the runtime's output modes that change element tags (DOM,
// indentation, canonical form, default namespaces), no element callbacks,
// no wsu:Id tagging, no attribute, must-understand flag, encodingStyle or
// sparse-array position pending, and room for one more level.
bool plainElementOutput(const struct soap* soap);

}  // namespace kavorm::xml
