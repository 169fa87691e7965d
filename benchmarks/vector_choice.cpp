/*
 * Probes the processor for its vector instructions and derives from that one result both the
 * widest choice and the list of runnable ones.
 */
#include "vector_choice.h"

namespace kavorm::bench {
namespace {

Vector probe() {
#if defined(__i386__) || defined(__x86_64__)
    __builtin_cpu_init();
    // The AVX2 paths also count bits with POPCNT and find them with BMI1.
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi"))
        return Vector::Avx2;
    if (__builtin_cpu_supports("sse2"))
        return Vector::Sse2;
#endif
    return Vector::Scalar;
}

}  // namespace

Vector widestVector() {
    // Probed on the first call and kept; initialising a function's static is thread-safe.
    static const Vector widest = probe();
    return widest;
}

std::vector<Vector> runnableVectors() {
    std::vector<Vector> all{Vector::Scalar};
    // Any result but Scalar includes SSE2, since a processor with AVX2 runs SSE2 as well.
    if (widestVector() != Vector::Scalar)
        all.push_back(Vector::Sse2);
    if (widestVector() == Vector::Avx2)
        all.push_back(Vector::Avx2);
    return all;
}

const char* vectorName(Vector vector) {
    switch (vector) {
    case Vector::Sse2: return "sse2";
    case Vector::Avx2: return "avx2";
    case Vector::Scalar: break;
    }
    return "scalar";
}

}  // namespace kavorm::bench
