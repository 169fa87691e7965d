// Runs many jobs at once, each in a worker process of its own, so that what
// the library writes to standard output and standard error never reaches the
// program's own output, and a crash in one job ends only that job.
#pragma once

#include <functional>
#include <string>

namespace kavorm::tools {

// What a worker handed back: the bytes its job returned, or, when it ended
// without handing them over, why (`problem` not empty).
struct WorkerOutput {
    std::string bytes;
    std::string problem;
};

// Runs job(0) to job(count - 1), at most `parallel` at once, each in a forked
// worker process; `job` runs in the worker and returns the bytes to hand
// back. `finished` is called in this process as each job ends, in any order;
// `inOrder` for each index in order, as soon as it and every one before it
// have finished.
void runInWorkers(size_t count, int parallel, const std::function<std::string(size_t index)>& job,
                  const std::function<void(size_t index, WorkerOutput& output)>& finished,
                  const std::function<void(size_t index)>& inOrder);

}  // namespace kavorm::tools
