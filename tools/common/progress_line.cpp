#include "progress_line.h"

#include <cstdio>

namespace kavorm::tools {

void ProgressLine::show(const std::string& text) {
    if (!enabled_)
        return;
    // Output written so far must reach the terminal before the line does.
    std::fflush(stdout);
    std::fprintf(stderr, "\r\033[K%s", text.c_str());
    std::fflush(stderr);
    shown_ = true;
}

void ProgressLine::clear() {
    if (!shown_)
        return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
}

std::string progressText(size_t finished, size_t total, size_t failed) {
    return std::to_string(finished) + " of " + std::to_string(total) + " done, " + std::to_string(failed) + " failed";
}

}  // namespace kavorm::tools
