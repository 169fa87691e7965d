// The envelope and Body of a message, as written and read by the exchange.
#pragma once

#include "soapH.h"

namespace kavorm::envelope {

// End tag of "SOAP-ENV:Envelope", with nothing after it.
int endOut(struct soap* soap);

// Reads the "SOAP-ENV:Envelope" start tag and sets the SOAP version from its
// namespace. An "Envelope" of a namespace the table does not admit gives
// SOAP_VERSIONMISMATCH. When an HTTP header came first, any other failure
// except the end of input gives the HTTP status instead.
int beginIn(struct soap* soap);

// Reads the "SOAP-ENV:Body" start tag (an empty-element Body has no content).
int bodyBeginIn(struct soap* soap);

// End tags of the Body and of the Envelope, then the end of the message,
// where references still open are resolved.
int endIn(struct soap* soap);

}  // namespace kavorm::envelope
