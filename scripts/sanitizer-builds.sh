#!/usr/bin/env bash
# The Linux suite once more built with clang's AddressSanitizer and UBSan
# (the first report ends the program), together with the fuzz targets: their
# seed corpus and past findings replayed, then each fuzzed for a bounded
# time; and the concurrency test built with ThreadSanitizer. Each build has
# a tree of its own beside the regular one.
#
#   scripts/sanitizer-builds.sh                 as CI runs it
#   KAVORM_FUZZ_SECONDS=60 scripts/sanitizer-builds.sh   fuzz longer per target
#
# The fuzz stage stays short: four targets for KAVORM_FUZZ_SECONDS each, side
# by side. A long run of hours, with a processor time budget per KiB of
# reply, is fuzz/long-run.sh on the tree this makes.
#
# CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL set the number of jobs
# (default: one per processor).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
clang=(-DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1}
# The sanitizers of clang 14 cannot place their shadow memory among the
# mappings of a kernel that randomises addresses with more bits than they
# know; without randomisation they always can. So the whole script (the test
# discovery of the builds included) runs without it, except where the process
# may not turn it off (some container profiles).
if [ -z "${KAVORM_FIXED_ADDRESSES:-}" ] && setarch "$(uname -m)" -R true 2>/dev/null; then
  KAVORM_FIXED_ADDRESSES=1 exec setarch "$(uname -m)" -R "$0" "$@"
fi

asan=$repo/build-asan
cmake -S "$repo" -B "$asan" -G Ninja "${clang[@]}" -DKAVORM_SANITIZE=address,undefined -DKAVORM_FUZZ=ON \
  -DKAVORM_FUZZ_SECONDS="${KAVORM_FUZZ_SECONDS:-20}"
cmake --build "$asan"
# Left out: the packaging test and the suds peer test, whose programs (a C
# and a C++ consumer, the Python interpreter) load the library without the
# sanitizer runtimes that an instrumented library needs; and the fleet test,
# which gives each of its 400 reads 500 ms, more than 200 instrumented
# simulators on a busy machine always answer within.
excluded='^packaging\.|^peer\.|^fleet\.'
ctest --test-dir "$asan" --output-on-failure --label-exclude fuzzing --exclude-regex "$excluded"
ctest --test-dir "$asan" --output-on-failure --label-regex fuzzing

tsan=$repo/build-tsan
cmake -S "$repo" -B "$tsan" -G Ninja "${clang[@]}" -DKAVORM_SANITIZE=thread
cmake --build "$tsan" --target kavorm_tests
ctest --test-dir "$tsan" --output-on-failure --tests-regex 'Resources\.Concurrent'
