// The XML of the simulator's replies, written by the library's own
// serializers (the reply record and byte array, the fault record) with the
// simulator's namespace table.
#pragma once

#include "soapH.h"

#include <string>

namespace kavorm::simulator {

// A "VormCommonPrivate:ByteArrayResponse" envelope: the status pair and the
// value's bytes.
std::string valueReply(const struct Namespace* namespaces, int returnValue, int syserrno, const std::string& bytes);

// A SOAP Fault envelope with the code "SOAP-ENV:Client" (client true) or
// "SOAP-ENV:Server" and the string `text`.
std::string faultReply(const struct Namespace* namespaces, bool client, const std::string& text);

// `xml` (a value reply) with a status that is no number: "zero" as its
// iReturnValue.
std::string malformed(const std::string& xml);

}  // namespace kavorm::simulator
