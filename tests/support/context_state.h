// Texts of a context's parsing state, for tests that compare two readings
// of the same input.
#pragma once

#include "soapH.h"

#include <sstream>
#include <string>

namespace kavorm::test {

inline std::string quoted(const char* s) { return s ? "\"" + std::string(s) + "\"" : "null"; }

// The namespace bindings in scope, innermost first, and each row's URI in use.
inline std::string bindingsAndRows(const struct soap* soap) {
    std::ostringstream o;
    o << "bindings:";
    for (const struct soap_nlist* np = soap->nlist; np; np = np->next)
        o << " " << np->id << "@" << np->level << "=" << np->index << "/" << quoted(np->ns);
    o << "\nrows:";
    for (const struct Namespace* row = soap->local_namespaces; row && row->id; ++row)
        o << " " << row->id << "=" << quoted(row->out);
    return o.str();
}

}  // namespace kavorm::test
