// One value read through the library, complete and with its diagnostics.
//
// The library copies at most the buffer's size and does not tell how many
// bytes it copied; bytes past the value are left as they were. So the value
// is read twice, into a buffer filled with 0x00 and into one filled with
// 0xFF: a byte written by the library differs from the fill in at least one
// of them, which gives the value's exact length, zero and 0xFF bytes at its
// end included. When the value may not have fitted, the buffer grows and
// both reads are made again.
//
// A read of at most N bytes (--size) is one read, into a buffer of N bytes
// filled with 0xFF: the value ends at its last byte that is not 0xFF, so a
// text's terminating zero is kept and only 0xFF bytes at the value's end
// cannot be told from the fill.
#pragma once

#include "service/limits.h"

#include <string>

namespace kavorm::get {

struct ReadResult {
    bool ok = false;
    int rc = 0;            // the library's return code (of the failing read)
    std::string value;     // the value's bytes when ok
    std::string out, err;  // what the library wrote to standard output and standard error
    std::string problem;   // a failure that is not the library's (value changed, too long)
    bool filled = false;   // one read filled its whole buffer: the value may be longer
};

// Reads `key` from `host` in this process. The library's standard output
// and standard error are captured (file descriptors 1 and 2 are redirected
// during the calls), so call it where nothing else writes to them: in a
// worker process.
ReadResult readValue(const std::string& host, const std::string& key);

// One read of at most `size` bytes of `key` from `host`, captured as above.
ReadResult readOnce(const std::string& host, const std::string& key, size_t size);

// The result as bytes for the pipe from a worker, and back.
std::string encode(const ReadResult& result);
bool decode(const std::string& bytes, ReadResult& result);

}  // namespace kavorm::get
