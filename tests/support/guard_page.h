// Bytes laid just before a page that cannot be read: a scan that loads one
// byte past the last of them faults (inside a larger buffer such a load would
// go unseen).
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <string>

namespace kavorm::test {

class BytesBeforeAGuardPage {
  public:
    explicit BytesBeforeAGuardPage(const std::string& text) {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        void* map = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (map == MAP_FAILED)
            return;
        map_ = static_cast<unsigned char*>(map);
        if (text.size() > page_ || mprotect(map_ + page_, page_, PROT_NONE) != 0)
            return;
        begin_ = map_ + page_ - text.size();
        std::memcpy(begin_, text.data(), text.size());
    }
    ~BytesBeforeAGuardPage() {
        if (map_)
            munmap(map_, 2 * page_);
    }
    BytesBeforeAGuardPage(const BytesBeforeAGuardPage&) = delete;
    BytesBeforeAGuardPage& operator=(const BytesBeforeAGuardPage&) = delete;
    // Null when the pages could not be had (or the text is longer than one).
    const unsigned char* begin() const { return begin_; }
    const unsigned char* end() const { return map_ + page_; }

  private:
    size_t page_ = 0;
    unsigned char* map_ = nullptr;
    unsigned char* begin_ = nullptr;
};

}  // namespace kavorm::test
