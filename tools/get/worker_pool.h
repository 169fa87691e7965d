// Reads many values at once, each in a worker process of its own, so that
// the library's writes to standard output and standard error never reach
// the program's own output, and a crash in one read ends only that read.
#pragma once

#include "value_read.h"

#include <functional>
#include <string>
#include <vector>

namespace kavorm::get {

struct Task {
    std::string host, key;
};

// Runs every task, at most `parallel` at once. `done` is called for each
// task in the order of `tasks` (as soon as it and all before it are done);
// `progress` after each completion with the numbers done and failed so far.
void runAll(const std::vector<Task>& tasks, int parallel,
            const std::function<void(size_t index, const ReadResult&)>& done,
            const std::function<void(size_t finished, size_t failed)>& progress);

}  // namespace kavorm::get
