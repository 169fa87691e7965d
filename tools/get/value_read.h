// One value read through the library, complete and with its diagnostics.
//
// The library copies at most the buffer's size and does not tell how many
// bytes it copied; bytes past the value are left as they were. So the value
// is read twice, into a buffer filled with 0x00 and into one filled with
// 0xFF: a byte written by the library differs from the fill in at least one
// of them, which gives the value's exact length, zero and 0xFF bytes at its
// end included. When the value may not have fitted, the buffer grows and
// both reads are made again.
#pragma once

#include <string>

namespace kavorm::get {

struct ReadResult {
    bool ok = false;
    int rc = 0;            // the library's return code (of the failing read)
    std::string value;     // the value's bytes when ok
    std::string out, err;  // what the library wrote to standard output and standard error
    std::string problem;   // a failure that is not the library's (value changed, too long)
};

// The largest value read.
constexpr size_t kMaxValueBytes = size_t{64} << 20;

// Reads `key` from `host` in this process. The library's standard output
// and standard error are captured (file descriptors 1 and 2 are redirected
// during the calls), so call it where nothing else writes to them: in a
// worker process.
ReadResult readValue(const std::string& host, const std::string& key);

// The result as bytes for the pipe from a worker, and back.
std::string encode(const ReadResult& result);
bool decode(const std::string& bytes, ReadResult& result);

}  // namespace kavorm::get
