// Where the host program writes its own findings: a result file named on
// the command line (binary mode, "\n" line ends), or standard output when
// none is named. The library's own output keeps standard output and
// standard error to itself when a result file is used.
#pragma once

#include <cstdio>
#include <string>

namespace kavorm::host {

class ResultSink {
  public:
    ResultSink() = default;
    ~ResultSink();
    ResultSink(const ResultSink&) = delete;
    ResultSink& operator=(const ResultSink&) = delete;

    // Empty path: standard output. False when the file cannot be created.
    bool open(const std::string& path);
    // Writes "key=value\n".
    void put(const std::string& key, const std::string& value);
    // Flushes; false when anything failed to be written.
    bool close();

  private:
    std::FILE* file_ = nullptr;
    bool owned_ = false;
    bool failed_ = false;
};

}  // namespace kavorm::host
