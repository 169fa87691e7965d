// kavorm-call's output for one host: the reply element and its fields as
// text lines or as one JSON object.
#pragma once

#include "record_catalogue.h"
#include "record_values.h"

#include <string>

namespace kavorm::call {

// What became of the call to one host.
struct Outcome {
    std::string host;
    const catalogue::Record* request = nullptr;
    std::string replyElement;                  // empty when no reply element was read
    const catalogue::Record* reply = nullptr;  // null when none, or not of the vocabulary
    std::vector<catalogue::Shown> fields;      // the reply's
    catalogue::StatusPair status;
    std::string faultCode, faultString;
    bool ok = false;
    int rc = 0;  // as the library would return it: -1, toolkit code - 10, syserrno - 20, or 0
    std::string reason;
};

// Text: "[HOST ]ELEMENT", then one line per field ("  name = value"),
// embedded records indented below their name; numbers in decimal, bytes as
// "TEXT" where they are printable ASCII with at most a terminating zero
// (shown without it), else as hex:BYTES; an absent optional field as
// "(absent)". Nothing for a call without a reply element.
std::string textOf(const Outcome& outcome, bool withHost);

// JSON: one object on one line, with host, request, reply, fields (each with
// its type and value; bytes as text, null where they are no UTF-8, and hex),
// status, fault, ok, rc and reason.
std::string jsonOf(const Outcome& outcome);

// `bytes` as a JSON string, or null when they are no valid UTF-8.
std::string jsonText(const std::string& bytes);

}  // namespace kavorm::call
