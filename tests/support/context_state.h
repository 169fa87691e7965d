// Texts of a context's parsing state, for tests that compare two readings
// of the same input.
#pragma once

#include "service/plugins/reply_memory.h"
#include "soapH.h"

#include <cstring>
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

// What a tag's reading leaves that a later reading can meet: the element,
// the input's position and mode, what the runtime derived from the
// attributes, the look-aside buffer, the memory held, the attribute list,
// the bindings and the rows' URIs in use.
inline std::string parsingState(struct soap* soap) {
    std::ostringstream o;
    o << "error=" << soap->error << " peeked=" << soap->peeked << " tag=" << soap->tag << " body=" << soap->body
      << " level=" << soap->level << " bufidx=" << soap->bufidx << " buflen=" << soap->buflen
      << " ahead=" << soap->ahead << " mode=" << std::hex << soap->mode << std::dec << " version=" << soap->version
      << " id=" << soap->id << " href=" << soap->href << " type=" << soap->type << " arrayType=" << soap->arrayType
      << " arraySize=" << soap->arraySize << " offset=" << soap->arrayOffset << " other=" << soap->other
      << " root=" << soap->root << " position=" << soap->position;
    for (int i = 0; i < soap->position && i < SOAP_MAXDIMS; ++i)
        o << (i ? "," : "[") << soap->positions[i] << (i + 1 == soap->position ? "]" : "");
    o << " null=" << soap->null << " mustUnderstand=" << soap->mustUnderstand
      << " encodingStyle=" << quoted(soap->encodingStyle) << " part=" << soap->part << " labidx=" << soap->labidx
      << " lablen=" << soap->lablen << " labbuf=" << quoted(soap->labbuf) << " tmpbuf=" << quoted(soap->tmpbuf)
      << " held=" << memory::held(soap) << "\nattributes:";
    for (const struct soap_attribute* a = soap->attributes; a; a = a->next)
        o << " " << a->name << "="
          << (a->value ? "\"" + std::string(a->value, strnlen(a->value, a->size)) + "\"" : "null") << "/" << a->size
          << "/" << a->visible;  // a value the runtime's reading cut off is unterminated
    o << "\n" << bindingsAndRows(soap);
    return o.str();
}

}  // namespace kavorm::test
