// The progress of a long run on the terminal: one line on standard error,
// rewritten in place, and cleared before anything else is written to
// standard output or standard error, so it never runs into the output.
#pragma once

#include <string>

namespace kavorm::tools {

class ProgressLine {
  public:
    // Shows nothing unless `enabled` (a run of several jobs with standard
    // error on a terminal).
    explicit ProgressLine(bool enabled) : enabled_(enabled) {}
    ~ProgressLine() { clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Replaces the line with `text`.
    void show(const std::string& text);
    // Takes the line away; call it before writing anything else.
    void clear();

  private:
    bool enabled_;
    bool shown_ = false;
};

// "N of M done, F failed".
std::string progressText(size_t finished, size_t total, size_t failed);

}  // namespace kavorm::tools
