// Reading a SOAP Fault in place of the expected reply.
#pragma once

#include "soapH.h"

namespace kavorm::faults {

// Reads the Body's element as "SOAP-ENV:Fault" after the reply element did
// not match (`mismatch` is that error code). A fault read gives 2 for
// "SOAP-ENV:Server"/"Receiver", 1 for "Client"/"Sender", 8 for
// "MustUnderstand", 39 for "VersionMismatch", 12 for any other code or none;
// when no fault can be read there (whatever stopped it, the end of input
// included), the fault record gets "SOAP-ENV:Client" (or "Sender") and the
// result stays `mismatch`. The end of the message is read.
int readInPlaceOfReply(struct soap* soap, int mismatch);

// Reads the next element as a fault record or a SOAP 1.2 Code, when `type`
// is one of the two (`taken`; else nothing is read): the element dispatch
// reads a target of these types with these readers, which read nested
// Subcodes in a loop. Returns the value or null with soap->error set.
void* readKnownPart(struct soap* soap, const char* tag, int type, bool& taken);

// A failed connection is the sender's fault: "SOAP-ENV:Client", whatever
// code the runtime put in the fault record before any SOAP version was known.
void markConnectFailure(struct soap* soap);

// Writes the context's fault report: "%s%d fault: %s [%s]\n\"%s\"\nDetail: %s\n".
void printReport(struct soap* soap, FILE* stream);

}  // namespace kavorm::faults
