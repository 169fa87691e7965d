// Attachment packages (MIME multipart and DIME): the library's messages never
// carry attachments, so a reply that arrives as a package is refused before
// the runtime parses any of it.
#pragma once

#include "soapH.h"

namespace kavorm::attachments {

// Installs the check of a reply's first bytes on a fresh context: a reply
// that begins with "--" (also after leading blanks) fails with
// SOAP_MIME_ERROR, one that begins with a DIME record header with
// SOAP_DIME_ERROR.
int install(struct soap* soap);

// The code for an HTTP "Content-Type" value: SOAP_MIME_ERROR for a multipart
// type, SOAP_DIME_ERROR for "application/dime", else 0.
int contentTypeCode(const char* value);

}  // namespace kavorm::attachments
