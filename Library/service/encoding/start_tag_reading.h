// A start tag read straight from the receive buffer instead of the runtime's
// character reader, for the usual form: the whole tag already received,
// printable ASCII only, with the blanks and processing instructions before
// it, its attributes quoted without entity or character references. The
// context is left as the runtime's soap_peek_element leaves it: the element
// peeked, its name and kind, the XML declaration's encoding, the look-aside
// buffer, the attribute list with its entries and values (an entry of an
// earlier tag taken again for the same name), the bindings as the runtime's
// soap_push_namespace makes them (namespace_push.h), what the runtime
// derives from the attributes (id, href, type, the array attributes, nil,
// root, position, mustUnderstand, actor or role), every block allocated in
// the runtime's order and size (the memory limit counts the same), and the
// element-start callback run. Anything else is left to the runtime, with the
// context untouched: a tag cut by a receive, a byte from 0x80, a reference,
// a comment, an attribute without a quoted value, a repeated one, an
// encodingStyle attribute (from which the runtime settles the version anew),
// a value longer than an earlier entry's room of the same name.
#pragma once

#include "soapH.h"

#include <cstddef>

namespace kavorm::xml {

enum class DirectStart {
    Read,     // the start tag is peeked, as soap_peek_element would leave it
    Failed,   // as soap_peek_element would fail (out of memory, the callback's error): soap->error
    Runtime,  // nothing was read: the runtime's soap_peek_element reads the tag
};

// Reads the next start tag as above, on a context whose next element is not
// peeked yet and that has no character put back.
DirectStart readStartTag(struct soap* soap);

// The same from the byte at `at` of the receive buffer, where the runtime's
// reading would begin (a character put back is the caller's to account for).
DirectStart readStartTagAt(struct soap* soap, size_t at);

// Whether the context stands where the reading reproduces the runtime: not
// inside CDATA, no mode or callback that reads a start tag otherwise, and
// bytes left in the receive buffer.
bool plainContext(const struct soap* soap);

// For tests: whether start tags are read here at all (false: always
// Runtime). Set before reads, not during one.
void useDirectStarts(bool on);

}  // namespace kavorm::xml
