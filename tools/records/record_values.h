// The fields of a record of the vocabulary as text: set from a value given
// on a command line or in a file, and shown for output. A field is named by
// its name, or by a path into an embedded record ("sResponse.iReturnValue").
#pragma once

#include "record_catalogue.h"

#include <optional>
#include <string>
#include <vector>

namespace kavorm::catalogue {

// The bytes of a value text for the byte kinds: "hex:BYTES" exactly these
// bytes (two hexadecimal digits each), "@FILE" the file's bytes, any other
// text its bytes and a terminating zero (as the library sends its key).
// nullopt, with `error` set, when the text is malformed or the file cannot
// be read.
std::optional<std::string> bytesOfText(const std::string& text, std::string& error);

// Sets the field at `path` of `data`, a record of type `record`, from
// `text`: a decimal number for int (-2147483648 to 2147483647) and ulong (0
// to 4294967295), a decimal or exponent number for double, a byte value text
// (bytesOfText) for the byte kinds; the 16- and 32-byte kinds take at most
// that many bytes, zeros after them. Bytes and optional records are taken
// from the context's memory. Returns an empty string, or what is wrong.
std::string setField(struct soap* soap, const Record& record, void* data, const std::string& path,
                     const std::string& text);

// The field paths that setField accepts for `record`, with their kinds, in
// the order of the list ("sResponse.iReturnValue" for an embedded status).
struct FieldPath {
    std::string path;
    Kind kind;
};
std::vector<FieldPath> fieldPaths(const Record& record);

// One field as shown.
struct Shown {
    std::string name;
    Kind kind;
    bool present = true;        // false: an optional field left null
    std::string number;         // the number kinds: as decimal text
    std::string bytes;          // the byte kinds
    std::vector<Shown> fields;  // an embedded or referenced record
};
std::vector<Shown> show(const Record& record, const void* data);

// A double as the shortest decimal text that reads back as the same value.
std::string doubleText(double value);

// The record's status pair: its own iReturnValue and syserrno, or the first
// embedded record's that has them. A pair the record lacks stays unset.
struct StatusPair {
    std::optional<int> returnValue, syserrno;
};
StatusPair statusOf(const Record& record, const void* data);

// Sets the status pair where statusOf finds it (a record without syserrno
// keeps only the return value).
void setStatus(const Record& record, void* data, int returnValue, int syserrno);

}  // namespace kavorm::catalogue
