// What the runtime makes of an element's start tag, mended where our reading
// rules differ from its own, for every element of a message read:
// - a declaration of a row's primary URI clears the row's URI in use, so
//   that a later declaration of another URI the row admits binds to it (the
//   runtime keeps the first URI in use for the rest of the message);
// - the SOAP version stays the one the Envelope settled (the runtime settles
//   it anew from row 1 at every "SOAP-ENV:encodingStyle" attribute);
// - in a SOAP 1.2 message only "id" defines a target, not "SOAP-ENC:id";
// - an href that does not begin with "#" is a reference no element can
//   define: the message fails at its end as for any reference left open.
// The mending runs as the runtime's element-start callback, once per start
// tag parsed, after its own reading of the attributes.
#pragma once

#include "soapH.h"

namespace kavorm::starts {

// Installs the callback on a context (registered before the memory limit,
// whose lookup stays the first). Returns 0 or SOAP_EOM.
int install(struct soap* soap);

// Begins the rules for the message about to be read (call before its first
// element is peeked): installs the callback when not yet done and takes the
// namespace rows' URIs in use as they stand. Returns 0 or SOAP_EOM.
int beginMessage(struct soap* soap);

// After the Envelope's start tag: the version it settled and the encoding
// URI that becomes row 2's URI in use (null: row 2 keeps what it has).
// Returns 0 or SOAP_EOM.
int settle(struct soap* soap, short version, const char* encodingUri);

// An element refers to `href`, a name without "#" that no element defines.
void noteUnresolvable(struct soap* soap);

// At the end of the message: SOAP_MISSING_ID when an unresolvable reference
// was read, else 0. Ends the rules for this message.
int endMessage(struct soap* soap);

// The skipping rule reads an element with an id through the element
// dispatch, inside which the skipping rule may meet the next one: false
// (soap->error SOAP_LEVEL) when limits::kMaxNestedSkippedTargets are open;
// every true is followed by leaveSkippedTarget().
bool enterSkippedTarget(struct soap* soap);
void leaveSkippedTarget(struct soap* soap);

// Clears what the runtime derives from an element's attributes (id, href,
// type, the array attributes, other, root, position, null, mustUnderstand),
// as it does before reading a start tag.
void clearDerived(struct soap* soap);

// Whether `callback` is the element-start callback installed here, which
// has nothing to mend in a start tag without attributes.
bool isOwnCallback(int (*callback)(struct soap*, const char*));

// Whether `uri` matches a namespace row's pattern as soap_tag_cmp(uri,
// pattern) == 0 decides it (for tests).
bool patternMatches(const char* uri, const char* pattern);

}  // namespace kavorm::starts
