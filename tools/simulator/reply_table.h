// The replies file: answers of single request elements that differ from the
// module model's.
//
//   # comment                 (and blank lines)
//   ELEMENT WORD...           ELEMENT: a request, qualified or by its local name
//
// where each WORD is one of
//   FIELD=VALUE               a field of the reply, fixed (a path such as
//                             sResponse.syserrno into an embedded record;
//                             values as kavorm-call takes them)
//   reply=ELEMENT             another reply element than the model's
//   MODE[=ARG]                a fault mode (behaviour.h), for this element only
#pragma once

#include "behaviour.h"
#include "record_catalogue.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kavorm::simulator {

struct ElementAnswer {
    Behaviour behaviour;
    const catalogue::Record* reply = nullptr;  // null: the model's reply element
    std::vector<std::pair<std::string, std::string>> fields;
};

struct ReplyTable {
    std::map<int, ElementAnswer> elements;  // by the request's SOAP_TYPE_
};

// Reads `text` (a whole replies file). Returns an empty string, or the first
// error with its line number.
std::string parseReplies(const std::string& text, ReplyTable& table);

}  // namespace kavorm::simulator
