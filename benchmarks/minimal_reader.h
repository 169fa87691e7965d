// The benchmark's minimal reader: what any correct reading of the
// benchmark's replies costs at least. It scans the reply as it arrives, one
// byte at a time in plain C++: well-formed tags (names, quoted attribute
// values, unique attributes, matching end tags), the XML declaration, the
// namespace prefixes resolved against the Envelope's declarations, the
// structure of the replies (Envelope, Body, the response element, its status
// pair and its byte array), every "<item>N</item>" decoded and range-checked
// into the caller's buffer, and the item count against the array's declared
// size and the buffer.
//
// Its vector variant (Vector::Sse2 or Vector::Avx2) reads the items as the
// module writes them in groups of eight with vector instructions
// (vector_items.h) and everything else as the scalar one: it takes and
// refuses exactly the same replies.
//
// It refuses whatever the benchmark's replies do not hold (comments, CDATA,
// references, a header, declarations below the Envelope, other attributes,
// another order of the response's children): accepting less than the
// library only makes it cheaper, so it is a floor, not a competitor.
#pragma once

#include "vector_choice.h"
#include "vector_items.h"

#include <cstddef>
#include <cstdint>

namespace kavorm::bench {

class MinimalReader {
  public:
    // The longest single token (a tag, an item, a status element) it keeps
    // across receives; a longer one is refused.
    static constexpr std::size_t kMaxToken = 16384;
    // The room for each receive, as the library's connection receives.
    static constexpr std::size_t kReceiveSize = 65536;

    // Items go to `value`, at most `capacity` of them; `items` picks the
    // scalar reading of the items or a vector one.
    MinimalReader(unsigned char* value, std::size_t capacity, Vector items = Vector::Scalar);
    MinimalReader(const MinimalReader&) = delete;
    MinimalReader& operator=(const MinimalReader&) = delete;

    // Where the next receive goes; kReceiveSize bytes of room.
    char* room() { return buffer_ + kHeadroom + kept_; }
    // `n` bytes arrived at room(): scans every token they complete and keeps
    // the incomplete rest. False once the reply is refused.
    bool received(std::size_t n);
    // The reply ended: true when it was whole and as expected.
    bool finish();

    std::size_t length() const { return count_; }
    int returnValue() const { return returnValue_; }
    int syserrno() const { return syserrno_; }
    // Why the reply was refused ("" while it was not).
    const char* error() const { return error_; }

    enum class Scan { Done, More, Bad };
    // Names and prefixes kept across receives are at most this long.
    static constexpr std::size_t kMaxName = 64;
    static constexpr std::size_t kMaxDeclarations = 16;
    static constexpr int kLevels = 4;  // Envelope, Body, response, status or array

  private:
    enum class Step {
        Declaration,
        Envelope,
        Body,
        Response,
        Status,
        ReturnValue,
        Syserrno,
        StatusEnd,
        Array,
        Items,
        ResponseEnd,
        BodyEnd,
        EnvelopeEnd,
        Trailing,
        Refused,
    };
    enum class Uri { Envelope, Encoding, Instance, Schema, Service, Other };
    struct Prefix {
        char name[kMaxName];
        std::size_t size;
        Uri uri;
    };

    Scan step(const char*& p, const char* end);
    Scan items(const char*& p, const char* end);
    Scan refuse(const char* why);
    bool declare(const char* prefix, std::size_t size, const char* uri, std::size_t uriSize);
    // The URI bound to the prefix of a qualified name; `local` is the rest.
    bool resolve(const char* name, std::size_t size, Uri& uri, const char*& local, std::size_t& localSize) const;
    bool push(const char* name, std::size_t size);

    // The vector item runs may load bytes before the received ones.
    static constexpr std::size_t kHeadroom = kItemRunHeadroom;

    unsigned char* value_;
    std::size_t capacity_;
    Vector vector_;
    std::size_t count_ = 0;
    std::size_t declared_ = 0;  // the array's declared size
    int returnValue_ = -1;
    int syserrno_ = -1;
    const char* error_ = "";
    Step step_ = Step::Declaration;

    Prefix prefixes_[kMaxDeclarations];
    std::size_t prefixCount_ = 0;
    char open_[kLevels][kMaxName];  // the open elements' names, for their end tags
    std::size_t openSize_[kLevels];
    int depth_ = 0;

    std::size_t kept_ = 0;  // bytes of an incomplete token after the headroom
    char buffer_[kHeadroom + kMaxToken + kReceiveSize];
};

// FNV-1a over the value: the value the module sent, for the client to check
// what it read.
inline std::uint64_t valueDigest(const unsigned char* bytes, std::size_t size) {
    std::uint64_t h = 14695981039346656037ull;
    for (std::size_t i = 0; i < size; ++i)
        h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

}  // namespace kavorm::bench
