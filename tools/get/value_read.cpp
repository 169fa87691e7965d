/*
 * Reads one value through the library with its output captured, and turns the result into bytes
 * and back for the trip between processes. readValue() and readOnce() both go through readInto(),
 * which hands the library a buffer filled with a known byte, and writtenEnd(), which finds where
 * the untouched fill begins. encode() and decode() must handle the same fields in the same order.
 */
#include "value_read.h"

#include "KavormCommonPrivate.h"
#include "output_capture.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kavorm::get {
namespace {

constexpr size_t kFirstBufferBytes = 64 * 1024;
constexpr int kConsistencyTries = 3;

struct OneRead {
    int rc;
    std::vector<unsigned char> buffer;
    std::string out, err;
    // A module failure is written even where its return code is 0.
    bool failed() const { return rc != 0 || !out.empty(); }
};

// size must fit in an int, as the library call takes it as one. The capture is stopped before the
// return, so the caller has its own output streams back.
OneRead readInto(const std::string& host, const std::string& key, size_t size, unsigned char fill) {
    OneRead r;
    r.buffer.assign(size, fill);
    tools::OutputCapture capture;
    r.rc = kavormcommonprivateGetConfigurationValue(host.c_str(), key.c_str(), reinterpret_cast<char*>(r.buffer.data()),
                                                    static_cast<int>(size));
    capture.stop(r.out, r.err);
    return r;
}

// One past the last byte that differs from `fill`.
size_t writtenEnd(const std::vector<unsigned char>& buffer, unsigned char fill) {
    size_t end = buffer.size();
    while (end > 0 && buffer[end - 1] == fill)
        --end;
    return end;
}

constexpr unsigned char kOneReadFill = 0xFF;

ReadResult failure(const OneRead& r) {
    ReadResult result;
    result.rc = r.rc;
    result.out = r.out;
    result.err = r.err;
    return result;
}

void putNumber(std::string& bytes, uint64_t n) { bytes.append(reinterpret_cast<const char*>(&n), sizeof n); }
void putText(std::string& bytes, const std::string& text) {
    putNumber(bytes, text.size());
    bytes += text;
}
bool getNumber(const std::string& bytes, size_t& at, uint64_t& n) {
    if (bytes.size() - at < sizeof n)
        return false;
    std::memcpy(&n, bytes.data() + at, sizeof n);
    at += sizeof n;
    return true;
}
bool getText(const std::string& bytes, size_t& at, std::string& text) {
    uint64_t n;
    // Comparing n with the bytes left avoids the sum at + n, which a damaged length could
    // overflow; at never passes the end, so the subtraction cannot wrap.
    if (!getNumber(bytes, at, n) || bytes.size() - at < n)
        return false;
    text = bytes.substr(at, n);
    at += n;
    return true;
}

}  // namespace

ReadResult readValue(const std::string& host, const std::string& key) {
    for (int attempt = 0; attempt < kConsistencyTries; ++attempt) {
        size_t size = kFirstBufferBytes;
        for (;;) {
            OneRead zeros = readInto(host, key, size, 0x00);
            if (zeros.failed())
                return failure(zeros);
            OneRead ones = readInto(host, key, size, 0xFF);
            if (ones.failed())
                return failure(ones);
            // For the bytes 41 00 the zero fill gives end 1 and the 0xFF fill gives 2; for 41 FF
            // it is 2 and 1. The larger one is the true length in both cases.
            const size_t length = std::max(writtenEnd(zeros.buffer, 0x00), writtenEnd(ones.buffer, 0xFF));
            // A value that just fits looks like one cut short, so both reads are made again with
            // more room: after 65,536 bytes comes 1,048,576.
            if (length == size) {
                if (size >= limits::kMaxToolValueBytes) {
                    ReadResult result;
                    result.problem =
                        "the value is longer than " + std::to_string(limits::kMaxToolValueBytes) + " bytes";
                    return result;
                }
                size *= 16;
                continue;
            }
            // If the first read gave "ab" and the second "abc", length is 3 and the third bytes
            // are the fill 00 and the letter c, so the reads differ.
            if (std::equal(zeros.buffer.begin(), zeros.buffer.begin() + static_cast<std::ptrdiff_t>(length),
                           ones.buffer.begin())) {
                ReadResult result;
                result.ok = true;
                result.value.assign(zeros.buffer.begin(), zeros.buffer.begin() + static_cast<std::ptrdiff_t>(length));
                return result;
            }
            break;  // the value changed between the two reads: read both again
        }
    }
    ReadResult result;
    result.problem = "the value changed between reads (" + std::to_string(kConsistencyTries) + " tries)";
    return result;
}

ReadResult readOnce(const std::string& host, const std::string& key, size_t size) {
    OneRead once = readInto(host, key, size, kOneReadFill);
    if (once.failed())
        return failure(once);
    ReadResult result;
    result.ok = true;
    result.value.assign(once.buffer.begin(),
                        once.buffer.begin() + static_cast<std::ptrdiff_t>(writtenEnd(once.buffer, kOneReadFill)));
    // Without the size test a read of 0 bytes would count as filled, since 0 == 0.
    result.filled = size > 0 && result.value.size() == size;
    return result;
}

std::string encode(const ReadResult& r) {
    std::string bytes;
    putNumber(bytes, r.ok);
    putNumber(bytes, r.filled);
    // A return code of -1 is widened with its sign to 64 one-bits and comes back as -1 in
    // decode().
    putNumber(bytes, static_cast<uint64_t>(static_cast<int64_t>(r.rc)));
    putText(bytes, r.value);
    putText(bytes, r.out);
    putText(bytes, r.err);
    putText(bytes, r.problem);
    return bytes;
}

// On false r may be partly filled, so a caller has to reset it before use. Bytes left over at the
// end count as a failure too.
bool decode(const std::string& bytes, ReadResult& r) {
    size_t at = 0;
    uint64_t ok, filled, rc;
    if (!getNumber(bytes, at, ok) || !getNumber(bytes, at, filled) || !getNumber(bytes, at, rc) ||
        !getText(bytes, at, r.value) || !getText(bytes, at, r.out) || !getText(bytes, at, r.err) ||
        !getText(bytes, at, r.problem))
        return false;
    r.ok = ok != 0;
    r.filled = filled != 0;
    r.rc = static_cast<int>(static_cast<int64_t>(rc));
    return at == bytes.size();
}

}  // namespace kavorm::get
