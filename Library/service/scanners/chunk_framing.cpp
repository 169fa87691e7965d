#include "service/scanners/chunk_framing.h"

#include "service/limits.h"

#include <cctype>
#include <cstring>

namespace kavorm::http {
namespace {

// The value of a hexadecimal digit, -1 for any other character.
int hexValue(char c) {
    static const char kDigits[] = "0123456789abcdef";
    const char* at = c ? std::strchr(kDigits, std::tolower(static_cast<unsigned char>(c))) : nullptr;
    return at ? static_cast<int>(at - kDigits) : -1;
}

}  // namespace

void ChunkFraming::endSizeLine() { state_ = size_ == 0 ? State::TrailerLineStart : State::Data; }

size_t ChunkFraming::take(const char* bytes, size_t n) {
    for (size_t k = 0; k < n; ++k) {
        const char c = bytes[k];
        switch (state_) {
        case State::SizeStart:
        case State::Size: {
            int v = hexValue(c);
            if (v >= 0 && digits_ < limits::kMaxChunkSizeDigits) {
                size_ = size_ * 16 + static_cast<std::uint64_t>(v);
                ++digits_;
                state_ = State::Size;
            } else if (state_ == State::SizeStart || v >= 0) {
                state_ = State::Broken;
            } else if (c == '\r') {
                state_ = State::SizeCr;
            } else if (c == '\n') {
                endSizeLine();
            } else if (c == ';' || c == ' ' || c == '\t') {
                state_ = State::Extension;
            } else {
                state_ = State::Broken;
            }
            break;
        }
        case State::SizeCr:
            if (c == '\n')
                endSizeLine();
            else
                state_ = State::Broken;
            break;
        case State::Extension:
            if (c == '\n')
                endSizeLine();
            break;
        case State::Data: {
            size_t run = n - k < size_ ? n - k : static_cast<size_t>(size_);
            size_ -= run;
            k += run - 1;
            if (size_ == 0)
                state_ = State::DataEnd;
            break;
        }
        case State::DataEnd:
            state_ = c == '\r' ? State::DataCr : c == '\n' ? State::SizeStart : State::Broken;
            digits_ = 0;
            break;
        case State::DataCr: state_ = c == '\n' ? State::SizeStart : State::Broken; break;
        case State::TrailerLineStart:
            state_ = c == '\r' ? State::TrailerEndCr : c == '\n' ? State::Done : State::TrailerLine;
            break;
        case State::TrailerLine:
            if (c == '\n')
                state_ = State::TrailerLineStart;
            break;
        case State::TrailerEndCr: state_ = c == '\n' ? State::Done : State::Broken; break;
        case State::Done: return n;  // what follows the body is no longer the body's
        case State::Broken: return k;
        }
        if (state_ == State::Broken)
            return k;
    }
    return n;
}

}  // namespace kavorm::http
