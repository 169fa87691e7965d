// The vector instructions the benchmark's vector yardsticks use: the widest
// the processor runs, chosen at run time (AVX2, else SSE2), or a narrower
// choice on request, so that their self-checks run every path.
#pragma once

#include <vector>

namespace kavorm::bench {

enum class Vector { Scalar, Sse2, Avx2 };

// The widest this processor runs (Scalar off x86).
Vector widestVector();
// Every choice this processor runs, Scalar first.
std::vector<Vector> runnableVectors();
// "scalar", "sse2" or "avx2".
const char* vectorName(Vector vector);

}  // namespace kavorm::bench
