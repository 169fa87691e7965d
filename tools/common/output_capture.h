// The process's standard output and standard error captured around a call
// of the library: both go to memory files from construction until stop(),
// which puts the streams back and gives what was written, byte for byte.
#pragma once

#include <string>

namespace kavorm::tools {

class OutputCapture {
  public:
    OutputCapture();
    ~OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    // Ends the capture (once; later calls give empty texts).
    void stop(std::string& out, std::string& err);

  private:
    int out_ = -1, err_ = -1, savedOut_ = -1, savedErr_ = -1;
};

}  // namespace kavorm::tools
