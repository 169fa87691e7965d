/*
 * Writes "key=value" lines to a file or standard output and remembers any write failure until
 * close reports it.
 */
#include "result_sink.h"

namespace kavorm::host {

ResultSink::~ResultSink() { close(); }

bool ResultSink::open(const std::string& path) {
    if (path.empty()) {
        file_ = stdout;
        owned_ = false;
        return true;
    }
    file_ = std::fopen(path.c_str(), "wb");
    owned_ = file_ != nullptr;
    return file_ != nullptr;
}

void ResultSink::put(const std::string& key, const std::string& value) {
    if (file_ == nullptr) {
        return;
    }
    if (std::fprintf(file_, "%s=%s\n", key.c_str(), value.c_str()) < 0) {
        failed_ = true;
    }
}

bool ResultSink::close() {
    if (file_ == nullptr) {
        return !failed_;
    }
    // Output is buffered, so a full disk may show only at this flush or at fclose.
    if (std::fflush(file_) != 0) {
        failed_ = true;
    }
    if (owned_ && std::fclose(file_) != 0) {
        failed_ = true;
    }
    // Makes a second close, such as the destructor's, harmless.
    file_ = nullptr;
    return !failed_;
}

}  // namespace kavorm::host
