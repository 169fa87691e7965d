/*
 * Points descriptors 1 and 2 at memory files while the constructor keeps duplicates of the old
 * streams, which stop() puts back before it reads the files; the destructor runs stop() for a
 * capture still open.
 */
#include "output_capture.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

namespace kavorm::tools {
namespace {

std::string contents(int fd) {
    std::string text;
    if (fd < 0)
        return text;
    char buffer[4096];
    ssize_t n;
    // The duplicate on descriptor 1 or 2 shares this offset, which stands at the end after the
    // writes.
    lseek(fd, 0, SEEK_SET);
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(n));
    return text;
}

}  // namespace

OutputCapture::OutputCapture() {
    std::fflush(stdout);
    std::fflush(stderr);
    out_ = memfd_create("kavorm-out", 0);
    err_ = memfd_create("kavorm-err", 0);
    savedOut_ = dup(1);
    savedErr_ = dup(2);
    if (out_ >= 0)
        dup2(out_, 1);
    if (err_ >= 0)
        dup2(err_, 2);
}

OutputCapture::~OutputCapture() {
    std::string out, err;
    stop(out, err);
}

void OutputCapture::stop(std::string& out, std::string& err) {
    out.clear();
    err.clear();
    if (savedOut_ < 0 && savedErr_ < 0)
        return;
    // Text still buffered by stdio belongs to the capture, so it is flushed before the descriptors
    // change back.
    std::fflush(stdout);
    std::fflush(stderr);
    for (int* saved : {&savedOut_, &savedErr_}) {
        if (*saved >= 0) {
            dup2(*saved, saved == &savedOut_ ? 1 : 2);
            close(*saved);
            *saved = -1;
        }
    }
    out = contents(out_);
    err = contents(err_);
    for (int* fd : {&out_, &err_}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

}  // namespace kavorm::tools
