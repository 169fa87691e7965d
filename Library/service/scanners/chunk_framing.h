// The framing of a chunked HTTP body, checked in its bytes as they are
// received: hexadecimal size lines (with any extension up to the line end),
// exactly that many data bytes followed by a line end, and after the last
// chunk of size 0 the trailer lines up to an empty line. Line ends are CRLF
// or a bare LF.
//
// The runtime's own chunk reader skips whatever is not a hexadecimal digit
// in front of a size, so a body whose sizes do not match its data reads as
// whatever the skipped bytes leave, and differently as the bytes arrive in
// other pieces. Checked here, such a body ends at its first byte out of
// place, however it arrives.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kavorm::http {

class ChunkFraming {
  public:
    // Takes the next `n` bytes of the body; returns how many of them are in
    // place: `n`, or the offset of the first byte out of place.
    size_t take(const char* bytes, size_t n);

    bool broken() const { return state_ == State::Broken; }

  private:
    enum class State : unsigned char {
        SizeStart,
        Size,
        SizeCr,
        Extension,
        Data,
        DataEnd,
        DataCr,
        TrailerLineStart,
        TrailerLine,
        TrailerEndCr,
        Done,
        Broken
    };
    void endSizeLine();

    State state_ = State::SizeStart;
    std::uint64_t size_ = 0;  // of the chunk being read, then its bytes still to come
    int digits_ = 0;
};

}  // namespace kavorm::http
