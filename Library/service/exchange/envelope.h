// The envelope and Body of a message, as written and read by the exchange.
#pragma once

#include "soapH.h"

namespace kavorm::envelope {

// The XML declaration and the "SOAP-ENV:Envelope" start tag with the
// namespace declarations, as soap_envelope_begin_out() writes them, in one
// piece where the output settings allow (the declarations then need no
// formatting or escaping of their own).
int beginOut(struct soap* soap);

// End tag of "SOAP-ENV:Envelope", with nothing after it.
int endOut(struct soap* soap);

// Reads the "SOAP-ENV:Envelope" start tag and sets the SOAP version from its
// namespace. An "Envelope" of a namespace the table does not admit gives
// SOAP_VERSIONMISMATCH. When an HTTP header came first, any other failure
// (the end of input included, out of memory excepted) gives the HTTP status
// instead, and a chunked body that ended before its first byte the empty
// body's SOAP_NO_DATA for status 200. An empty-element envelope holds no Body:
// SOAP_TAG_MISMATCH.
int beginIn(struct soap* soap);

// Reads an optional "SOAP-ENV:Header": every entry passes through the
// skipping rule (dispatch::skipUnrecognised), so an entry marked
// must-understand fails with SOAP_MUSTUNDERSTAND, one of the envelope
// namespace with SOAP_TAG_MISMATCH, and one with an id is read through the
// dispatch, keeping its error. No header is no error.
int headerIn(struct soap* soap);

// Reads the "SOAP-ENV:Body" start tag (an empty-element Body has no content);
// an envelope that ends without one fails with SOAP_TAG_MISMATCH.
int bodyBeginIn(struct soap* soap);

// End tags of the Body and of the Envelope, then the end of the message,
// where references still open are resolved.
int endIn(struct soap* soap);

}  // namespace kavorm::envelope
